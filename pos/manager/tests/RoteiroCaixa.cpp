#include "RoteiroCaixa.h"

#include "MundoFechamento.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <gtest/gtest.h>

namespace teste {

namespace {

bool SeConduzSozinha(const QDialog& janela) {
    return janela.objectName() == u"FrmAberturaCaixa" || janela.objectName() == u"FrmFechamento";
}

} // namespace

RoteiroCaixa::RoteiroCaixa() {
    velk::DefineTratadorModal([this](QDialog& janela) {
        titulos << janela.windowTitle();
        if (SeConduzSozinha(janela)) {
            Retrato(janela, janela.objectName());
            // Its timer presses OK; the window hides itself at once.
            const QDeadlineTimer limite(120000);
            while (janela.isVisible() && !limite.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_FALSE(janela.isVisible()) << janela.windowTitle().toStdString();
            return;
        }
        if (m_respostas.empty()) {
            ADD_FAILURE() << "janela modal inesperada: \"" << janela.windowTitle().toStdString()
                          << "\"";
            janela.reject();
            return;
        }
        Resposta r = std::move(m_respostas.front());
        m_respostas.pop_front();
        if (!r.titulo.isEmpty())
            EXPECT_EQ(janela.windowTitle().toStdString(), r.titulo.toStdString());
        r.acao(janela);
    });
}

RoteiroCaixa::~RoteiroCaixa() {
    velk::DefineTratadorModal({});
    for (const Resposta& r : m_respostas)
        ADD_FAILURE() << "janela modal esperada e não vista: \"" << r.titulo.toStdString() << "\"";
}

RoteiroCaixa& RoteiroCaixa::espera(const QString& titulo, std::function<void(QDialog&)> acao) {
    m_respostas.push_back({titulo, std::move(acao)});
    return *this;
}

RoteiroCaixa& RoteiroCaixa::mensagem(const QString& titulo, QString& texto, bool sim) {
    return espera(titulo, Responde(texto, sim));
}

void Retrato(QWidget& janela, const QString& nome) {
    const QString arquivo = velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                            QStringLiteral(".png");
    EXPECT_TRUE(janela.grab().save(arquivo)) << arquivo.toStdString();
}

} // namespace teste
