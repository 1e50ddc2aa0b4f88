/*
 * Queues answers to modal windows by title for the cash tests, returning the script itself so that
 * expectations chain, and captures widgets as image files.
 */
#include "RoteiroCaixa.h"

#include "MundoFechamento.h"

#include <QPixmap>
#include <gtest/gtest.h>

namespace teste {

RoteiroCaixa::RoteiroCaixa() {
    conduzSozinha(QStringLiteral("FrmAberturaCaixa"));
    conduzSozinha(QStringLiteral("FrmFechamento"));
}

RoteiroCaixa& RoteiroCaixa::mensagem(const QString& titulo, QString& texto, bool sim) {
    espera(titulo, Responde(texto, sim));
    return *this;
}

void Retrato(QWidget& janela, const QString& nome) {
    const QString arquivo = velk::teste::PastaSaidaTeste(QStringLiteral("screens")) + u'/' + nome +
                            QStringLiteral(".png");
    // A failed save marks the test failed with the path, but lets it run on.
    EXPECT_TRUE(janela.grab().save(arquivo)) << arquivo.toStdString();
}

} // namespace teste
