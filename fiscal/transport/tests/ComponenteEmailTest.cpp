// The component's e-mail through its linked mail component, against a real
// SMTP server on 127.0.0.1: the message as the component builds it, the
// missing link, the status around a send, and no secret in what fails.
#include "CorreioTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "ServidorSmtpFalso.h"
#include "UFisDFeException.h"
#include "UFisMail.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QFile>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;
using testing::Not;

namespace {

const QString kUsuario = QStringLiteral("loja@mercado.teste");
const QString kSenhaMail = QStringLiteral("senha-do-correio-Çá");

void Conecta(TFisMail& m, const ServidorSmtpFalso& s, const QString& senha = kSenhaMail) {
    ConectaAoServidor(m, s, kUsuario, senha);
    m.IsHTML = true;
}

// What an exception of a send says; empty when it did not raise.
QString ErroDe(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisException& e) {
        return e.Mensagem();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// One message with everything the component puts in it: recipient, copy,
// blind copy, reply-to, the lines as HTML body with the markup-free
// alternative, the stream under its name and a file; nothing of an earlier
// message goes along. The status is stNFeEmail during the send only.
TEST(ComponenteEmail, MensagemCompleta) {
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::StartTls, kUsuario, kSenhaMail);
    AmbienteSefaz a;
    TFisMail mail;
    Conecta(mail, s);
    mail.AddAddress(QStringLiteral("antigo@exemplo.teste"));
    mail.AddAttachment(QByteArrayLiteral("velho"), QStringLiteral("velho.txt"));
    mail.Body = QStringLiteral("corpo antigo");
    a.nfe.SetMAIL(&mail);

    const QString arquivo = a.pasta.filePath(QStringLiteral("anexo.pdf"));
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.4\nconteudo\n");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    const QByteArray xml = QByteArrayLiteral("<?xml version=\"1.0\"?><envEvento>ação</envEvento>");
    QBuffer fluxo;
    fluxo.setData(xml);
    fluxo.open(QIODevice::ReadOnly);
    fluxo.seek(10); // the whole stream goes, wherever it stands

    a.nfe.EnviarEmail(QStringLiteral("cliente@exemplo.teste"), QStringLiteral("Nota nº 1"),
                      {QStringLiteral("<h4>Olá &amp; até logo</h4>"),
                       QStringLiteral("<p>segue o <b>XML</b></p>")},
                      {QStringLiteral("copia@exemplo.teste"), QString()}, {arquivo}, &fluxo,
                      QStringLiteral("chave-procEventoNFe.xml"),
                      {QStringLiteral("resposta@exemplo.teste")},
                      {QStringLiteral("oculta@exemplo.teste")});
    EXPECT_EQ(a.estados, (std::vector<TStatusFisNFe>{stNFeEmail, stIdle}));

    const QList<MensagemSmtp> lista = s.mensagens();
    ASSERT_EQ(lista.size(), 1);
    const MensagemSmtp& m = lista[0];
    EXPECT_EQ(m.destinatarios, (QStringList{QStringLiteral("cliente@exemplo.teste"),
                                            QStringLiteral("copia@exemplo.teste"),
                                            QStringLiteral("oculta@exemplo.teste")}));
    EXPECT_EQ(m.cabecalhos.value(QStringLiteral("To")), QStringLiteral("<cliente@exemplo.teste>"));
    EXPECT_EQ(m.cabecalhos.value(QStringLiteral("Cc")), QStringLiteral("<copia@exemplo.teste>"));
    EXPECT_EQ(m.cabecalhos.value(QStringLiteral("Reply-To")),
              QStringLiteral("<resposta@exemplo.teste>"));
    EXPECT_EQ(m.cabecalhos.value(QStringLiteral("Subject")), QStringLiteral("Nota nº 1"));
    EXPECT_THAT(m.bruta.toStdString(), Not(HasSubstr("oculta@")));
    EXPECT_THAT(m.bruta.toStdString(), Not(HasSubstr("antigo@")));
    ASSERT_EQ(m.partes.size(), 4);
    EXPECT_EQ(m.partes[0].tipo, QStringLiteral("text/plain"));
    EXPECT_EQ(QString::fromUtf8(m.partes[0].conteudo),
              QStringLiteral("Olá & até logo\r\n\r\nsegue o XML\r\n"));
    EXPECT_EQ(m.partes[1].tipo, QStringLiteral("text/html"));
    EXPECT_EQ(QString::fromUtf8(m.partes[1].conteudo),
              QStringLiteral("<h4>Olá &amp; até logo</h4>\r\n<p>segue o <b>XML</b></p>"));
    EXPECT_EQ(m.partes[2].nomeArquivo, QStringLiteral("chave-procEventoNFe.xml"));
    EXPECT_EQ(m.partes[2].conteudo, xml);
    EXPECT_EQ(m.partes[3].nomeArquivo, QStringLiteral("anexo.pdf"));
    EXPECT_EQ(m.partes[3].conteudo, pdf);
    s.guardaEm(PastaSaidaTeste(QStringLiteral("mail")), QStringLiteral("componente"));
}

// Without a mail component, or once the linked one is gone, the send raises
// "Componente FisMail não associado"; the status goes back to idle after any
// failed send, and a refused login names no password.
TEST(ComponenteEmail, FalhasVoltamAoEstadoOcioso) {
    AmbienteSefaz a;
    EXPECT_EQ(a.nfe.MAIL(), nullptr);
    EXPECT_EQ(MensagemDe([&] { a.nfe.EnviarEmail(QStringLiteral("x@exemplo.teste"), {}); }),
              QStringLiteral("Componente FisMail não associado"));
    EXPECT_EQ(a.nfe.Status(), stIdle);
    {
        TFisMail passageiro;
        a.nfe.SetMAIL(&passageiro);
        EXPECT_EQ(a.nfe.MAIL(), &passageiro);
    }
    EXPECT_EQ(a.nfe.MAIL(), nullptr);
    EXPECT_EQ(MensagemDe([&] { a.nfe.EnviarEmail(QStringLiteral("x@exemplo.teste"), {}); }),
              QStringLiteral("Componente FisMail não associado"));

    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::StartTls, kUsuario, kSenhaMail);
    TFisMail mail;
    const QString errada = QStringLiteral("outra-senha-secreta");
    Conecta(mail, s, errada);
    a.nfe.SetMAIL(&mail);
    a.estados.clear();
    const QString erro = ErroDe([&] {
        a.nfe.EnviarEmail(QStringLiteral("cliente@exemplo.teste"), QStringLiteral("Assunto"),
                          {QStringLiteral("texto")});
    });
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_FALSE(erro.contains(errada));
    EXPECT_EQ(a.nfe.Status(), stIdle);
    EXPECT_EQ(a.estados, (std::vector<TStatusFisNFe>{stNFeEmail, stIdle}));
    EXPECT_TRUE(s.mensagens().isEmpty());
    for (const QString& linha : a.log) {
        EXPECT_FALSE(linha.contains(errada));
        EXPECT_FALSE(linha.contains(kSenhaLoja));
    }
}
