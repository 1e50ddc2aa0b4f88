// A receipt cancelled through the component, its event printed to PDF by the
// receipt report and mailed with the event request to a real SMTP server.
#include "CorreioTeste.h"
#include "ReciboTeste.h"
#include "ServidorSmtpFalso.h"
#include "UFisEnvEvento.h"
#include "UFisMail.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

// Sought later in the PDF and, as raw text, in the request's xJust element, so it must hold no
// character that XML would escape.
const QString kJustificativa = QStringLiteral("Cliente desistiu da compra no caixa");

// The shop's receipt, authorised and then cancelled through the component.
struct ReciboCancelado : Recibo {
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow;
    // a failure here therefore lets the test run on.
    ReciboCancelado() {
        EXPECT_TRUE(Nota().Confirmada());
        EXPECT_TRUE(a.nfe.Cancelamento(kJustificativa, 1));
        danfe.SetPathPDF(pasta.filePath(QStringLiteral("eventos")));
    }
    const TInfEventoCollectionItem& Evento() const { return a.nfe.EventoNFe().Evento()[0]; }
    // "<id digits>-procEventoNFe.pdf" in the report's folder.
    QString ArquivoPdf() const {
        return pasta.filePath(QStringLiteral("eventos/") + SomenteChave(Evento().InfEvento.id) +
                              QStringLiteral("-procEventoNFe.pdf"));
    }
    QTemporaryDir pasta;
};

// Takes a path so that it serves both the file the report wrote and the attachment the mail server
// received. The protocol comes from the reply to the event, the other texts from the request and
// the receipt.
void EsperaTextoDoCancelamento(const QString& pdf, const ReciboCancelado& r) {
    const std::string t = TextoDoPdf(pdf).toStdString();
    EXPECT_THAT(t, HasSubstr("CANCELAMENTO DE NF-e"));
    EXPECT_THAT(t, HasSubstr(kJustificativa.toStdString()));
    EXPECT_THAT(t, HasSubstr(r.Evento().RetInfEvento.nProt.toStdString()));
    EXPECT_THAT(t, HasSubstr(FormatarChaveAcesso(r.Chave()).toStdString()));
}

} // namespace

TEST(ComponenteEvento, ImprimirEventoPDFDoCancelamento) {
    // The clock is fixed before the fixture is built, since its constructor already issues and
    // cancels the receipt.
    FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    ReciboCancelado r;
    // 135 is SEFAZ's answer for an event registered and linked to its note; without it there is no
    // cancellation to print.
    ASSERT_EQ(r.Evento().RetInfEvento.cStat, 135);
    // "ID", the event type 110111 of a cancellation, the receipt's key and the sequence number 01.
    EXPECT_EQ(r.Evento().InfEvento.id,
              QStringLiteral("ID110111") + r.Chave() + QStringLiteral("01"));

    r.a.nfe.ImprimirEventoPDF();
    EXPECT_EQ(r.danfe.ArquivoPDF(), r.ArquivoPdf());
    ASSERT_TRUE(QFileInfo(r.ArquivoPdf()).isFile());
    GuardaPdf(r.ArquivoPdf(), QStringLiteral("componente-cancelamento.pdf"));
    EsperaTextoDoCancelamento(r.ArquivoPdf(), r);
}

// One message, two attachments: the event's PDF and the event request under
// the key's name.
TEST(ComponenteEvento, EnviarEmailEventoComPdfEXml) {
    FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    ReciboCancelado r;
    const QString usuario = QStringLiteral("loja@mercado.teste");
    // The last two letters take the login beyond ASCII; the whole password is looked for in the
    // log at the end.
    const QString senha = QStringLiteral("senha-do-correio-Çá");
    ServidorSmtpFalso s(ServidorSmtpFalso::Modo::StartTls, usuario, senha);
    TFisMail mail;
    ConectaAoServidor(mail, s, usuario, senha);
    r.a.nfe.SetMAIL(&mail);

    // The test never prints the event itself, so the PDF compared below is the one this call
    // produces.
    r.a.nfe.EnviarEmailEvento(QStringLiteral("cliente@exemplo.teste"),
                              QStringLiteral("Cancelamento da NFC-e"),
                              {QStringLiteral("Segue o cancelamento da sua NFC-e.")});
    EXPECT_EQ(r.a.nfe.Status(), stIdle);

    const QList<MensagemSmtp> lista = s.mensagens();
    ASSERT_EQ(lista.size(), 1);
    // The stream goes first, then the files.
    QList<ParteMime> anexos;
    // Parts without a file name are the message body; the order of the others is kept because the
    // checks go by index.
    for (const ParteMime& p : lista[0].partes)
        if (!p.nomeArquivo.isEmpty())
            anexos << p;
    ASSERT_EQ(anexos.size(), 2);
    EXPECT_EQ(r.Evento().InfEvento.chNFe, r.Chave());
    EXPECT_EQ(anexos[0].nomeArquivo, r.Chave() + QStringLiteral("-procEventoNFe.xml"));
    // Compared inside EXPECT_TRUE so that a mismatch does not dump two whole documents into the
    // test output.
    EXPECT_TRUE(anexos[0].conteudo == r.a.nfe.EventoNFe().XmlEnvio);
    EXPECT_THAT(anexos[0].conteudo.toStdString(),
                HasSubstr("<xJust>" + kJustificativa.toStdString() + "</xJust>"));

    // The PDF is named by the event's id, whereas the XML above is named by the receipt's key.
    EXPECT_EQ(anexos[1].nomeArquivo, QFileInfo(r.ArquivoPdf()).fileName());
    EXPECT_TRUE(anexos[1].conteudo == LeArquivo(r.ArquivoPdf()));
    EXPECT_TRUE(anexos[1].conteudo.startsWith("%PDF-"));
    const QString recebido =
        GravaSaida(QStringLiteral("mail"), QStringLiteral("evento-anexo.pdf"), anexos[1].conteudo);
    // The same checks as for a printed file, now on the bytes that went through the mail.
    EsperaTextoDoCancelamento(recebido, r);
    // Neither the mail password nor the store's may show up in any log line.
    for (const QString& linha : r.a.log)
        EXPECT_FALSE(linha.contains(senha) || linha.contains(kSenhaLoja)) << linha.toStdString();
    s.guardaEm(PastaSaidaTeste(QStringLiteral("mail")), QStringLiteral("evento"));
}

// No report linked: the event cannot be printed, nothing is mailed.
TEST(ComponenteEvento, EnviarEmailEventoSemDanfe) {
    FixaRelogio(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    ReciboCancelado r;
    r.a.nfe.SetDANFE(nullptr);
    TFisMail mail;
    // Mail is linked, though to no server, so that the missing report is the error that comes up.
    r.a.nfe.SetMAIL(&mail);
    EXPECT_EQ(MensagemDe([&] {
                  r.a.nfe.EnviarEmailEvento(QStringLiteral("cliente@exemplo.teste"),
                                            QStringLiteral("Cancelamento"));
              }),
              QStringLiteral("Componente DANFE não associado."));
    // The component must be back to idle even though the call threw.
    EXPECT_EQ(r.a.nfe.Status(), stIdle);
}
