// The status service against the fake authority and with real answers: the
// message shown, the log, the answer's clock correction of the shared
// authority and the waiting time it sets.
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisNFeWSStatus.h"
#include "URelogio.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// The moment the clock is set to; the saved file names (20240501102030), the answer's time and the
// log's date all derive from it.
const QDateTime kMomento(QDate(2024, 5, 1), QTime(10, 20, 30));

// A file that can't be opened gives empty bytes and no error here, so the failure shows later, in
// the checks on the answer.
QByteArray Dados(const QString& nome) {
    QFile f(PastaDados() + u'/' + nome);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each chained arg() fills the lowest marker still open, so the calls must stay in the order of
// %1, %2 and %3. The status is fixed at 107, which lets the callers below assert that Executar
// succeeds.
QByteArray EnvelopeStatus(const QString& dhRecbto, int cUF, int tMed) {
    return QStringLiteral(
               "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
               "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
               "<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
               "<tpAmb>2</tpAmb><verAplic>SVRS</verAplic><cStat>107</cStat>"
               "<xMotivo>Servico em Operacao</xMotivo><cUF>%1</cUF><dhRecbto>%2</dhRecbto>"
               "<tMed>%3</tMed></retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>")
        .arg(cUF)
        .arg(dhRecbto)
        .arg(tMed)
        .toUtf8();
}

} // namespace

// 107 against the fake: the message the manager shows, the answer's fields, the
// saved files and the log text.
TEST(StatusServico, EmOperacao) {
    // Set before the service runs, since the file names and the expected times are compared to the
    // second.
    FixaRelogio(kMomento);
    AmbienteSefaz a;
    TNFeStatusServico& status = a.nfe.WebServices().StatusServico();
    ASSERT_TRUE(status.Executar());

    EXPECT_EQ(status.cStat(), 107);
    EXPECT_EQ(status.xMotivo(), QStringLiteral("Serviço em Operação"));
    // The message is the status text with a line break added, unlike xMotivo just above.
    EXPECT_EQ(status.Msg(), QStringLiteral("Serviço em Operação\r\n"));
    EXPECT_EQ(status.versao(), QStringLiteral("4.00"));
    EXPECT_EQ(status.tpAmb(), taHomologacao);
    EXPECT_EQ(status.verAplic(), QStringLiteral("SEFAZ-FALSA-4.00"));
    EXPECT_EQ(status.cUF(), 35);
    EXPECT_EQ(status.TMed(), 1);
    EXPECT_EQ(status.dhRecbto(), kMomento);
    // An invalid date stands for a return time that was not given; the log below prints it as an
    // empty "Retorno:".
    EXPECT_FALSE(status.dhRetorno().isValid());

    const std::vector<RequisicaoSefaz> pedidos = a.sefaz.requisicoes(ServicoSefaz::StatusServico);
    ASSERT_EQ(pedidos.size(), 1u);
    // Compared with an empty text instead of tested with isEmpty(), so that a failure prints the
    // schema error itself.
    EXPECT_EQ(pedidos[0].erroSchema, QString());
    EXPECT_EQ(pedidos[0].mensagem,
              QByteArrayLiteral("<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                "versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
                                "<xServ>STATUS</xServ></consStatServ>"));
    // QDir lists by name, which puts the request (-ped-sta) before the answer (-sta). The outer
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(QDir(a.PastaSalvar()).entryList(QDir::Files),
              (QStringList{QStringLiteral("20240501102030-ped-sta.xml"),
                           QStringLiteral("20240501102030-sta.xml")}));
    EXPECT_EQ(a.log,
              (QStringList{QStringLiteral("Inicio TNFeStatusServico"),
                           QStringLiteral("Versão Layout: 4.00 \r\nAmbiente: 2\r\n"
                                          "Versão Aplicativo: SEFAZ-FALSA-4.00 \r\n"
                                          "Status Código: 107\r\nStatus Descrição: Serviço em "
                                          "Operação\r\nUF: SP\r\nRecebimento: 01/05/2024 "
                                          "10:20:30\r\nTempo Médio: 1\r\nRetorno: \r\n"
                                          "Observação: \r\n")}));
    // The component must go back to idle after the call; a status left on the service would make
    // it look busy.
    EXPECT_EQ(a.estados, (std::vector<TStatusFisNFe>{stNFeStatusServico, stIdle}));
}

// Out of service or a real answer: the result follows cStat 107 only and the
// answer's fields are those of the authority.
TEST(StatusServico, RespostasDaAutoridade) {
    struct Caso {
        CenarioSefaz cenario;
        bool resultado;
        int cStat;
        const char* msg;
        const char* verAplic;
    };
    // 108 and 109 are answers that arrive and are read in full, yet Executar gives false. The
    // caller tells them from a failed exchange by cStat and Msg.
    const Caso casos[] = {
        {CenarioSefaz::Codigo(108), false, 108,
         "Serviço Paralisado Momentaneamente (curto prazo)\r\n", "SEFAZ-FALSA-4.00"},
        {CenarioSefaz::Codigo(109), false, 109, "Serviço Paralisado sem Previsão\r\n",
         "SEFAZ-FALSA-4.00"},
        {CenarioSefaz::Fixo(Dados(QStringLiteral("soap/retorno-status-107.xml"))), true, 107,
         "Serviço em Operação\r\n", "SP_NFE_PL009_V4"},
    };
    for (const Caso& c : casos) {
        // A new environment per case, so no scenario, status or message is carried over from the
        // case before.
        AmbienteSefaz a;
        a.sefaz.define(ServicoSefaz::StatusServico, c.cenario);
        TNFeStatusServico& status = a.nfe.WebServices().StatusServico();
        EXPECT_EQ(status.Executar(), c.resultado) << c.cStat;
        EXPECT_EQ(status.cStat(), c.cStat);
        EXPECT_EQ(status.Msg(), QString::fromUtf8(c.msg));
        EXPECT_EQ(status.verAplic(), QString::fromLatin1(c.verAplic));
    }
    AmbienteSefaz a;
    a.sefaz.define(ServicoSefaz::StatusServico,
                   CenarioSefaz::Fixo(Dados(QStringLiteral("soap/retorno-status-107.xml"))));
    TNFeStatusServico& status = a.nfe.WebServices().StatusServico();
    ASSERT_TRUE(status.Executar());
    // The component is set to homologation, but the recorded answer says production: the field
    // reports what the authority wrote, not what was asked.
    EXPECT_EQ(status.tpAmb(), taProducao);
    EXPECT_EQ(status.dhRecbto(), QDateTime(QDate(2020, 11, 20), QTime(8, 14, 32)));
}

// The shared authority of Rio Grande do Sul: an answer clock more than 50
// minutes off the local one, outside summer time, loses one hour.
TEST(StatusServico, RelogioDaAutoridadeCompartilhada) {
    // Each case pairs the address of the service with a local clock, the time and state in the
    // answer, and the time that must come out.
    struct Caso {
        const char* url;
        QDateTime local;
        const char* dhRecbto;
        int cUF;
        QDateTime esperado;
    };
    const char* svrs = "https://nfce-homologacao.svrs.rs.gov.br/ws/NfeStatusServico/"
                       "NfeStatusServico4.asmx";
    const char* outra = "https://homologacao.nfce.fazenda.sp.gov.br/ws/NFeStatusServico4.asmx";
    const QDateTime jan2024(QDate(2024, 1, 10), QTime(9, 0));
    const QDateTime jan2018(QDate(2018, 1, 10), QTime(9, 0));
    // With the local clock at 09:00, 10:05 is 65 minutes off and becomes 09:05. The distance
    // counts both ways, so 07:55 is corrected too and becomes 06:55. 09:40 is only 40 minutes off
    // and stays, and the same 10:05 from the other address also stays. In January 2018 state 35 is
    // in summer time and keeps 10:05, while state 13 is not and gets 09:05. The component is set
    // up for SP in both cases, so the state that counts is the one in the answer.
    const Caso casos[] = {
        {svrs, jan2024, "2024-01-10T10:05:00-03:00", 35, jan2024.addSecs(5 * 60)},
        {svrs, jan2024, "2024-01-10T07:55:00-03:00", 35, jan2024.addSecs(-65 * 60 - 3600)},
        {svrs, jan2024, "2024-01-10T09:40:00-03:00", 35, jan2024.addSecs(40 * 60)},
        {outra, jan2024, "2024-01-10T10:05:00-03:00", 35, jan2024.addSecs(65 * 60)},
        // Summer time in São Paulo in January 2018; none in Amazonas.
        {svrs, jan2018, "2018-01-10T10:05:00-02:00", 35, jan2018.addSecs(65 * 60)},
        {svrs, jan2018, "2018-01-10T10:05:00-04:00", 13, jan2018.addSecs(5 * 60)},
    };
    for (const Caso& c : casos) {
        // The correction compares the answer with the local clock, so the clock has to be fixed
        // before the service runs.
        FixaRelogio(c.local);
        AmbienteSefaz a;
        // Points the status service at the address of the case. The section is the one for NFC-e,
        // SP and homologation, matching the settings made by AmbienteSefaz; with other settings it
        // would not be the one looked up.
        a.nfe.Configuracoes().WebServices().SetParams(
            {QStringLiteral("[NFCe_SP_H]"),
             QStringLiteral("NFeStatusServico_4.00=") + QString::fromLatin1(c.url)});
        const QByteArray resposta = EnvelopeStatus(QString::fromLatin1(c.dhRecbto), c.cUF, 1);
        // Supplies the answer in place of a real transmission, so the service believes it is
        // talking to the address of the case. The bytes are captured by reference and must live
        // until Executar has returned.
        a.nfe.SetOnTransmit([&](const QByteArray&, const QString&, const QString&, const QString&,
                                QByteArray& Resposta, int& http, int& interno) {
            Resposta = resposta;
            http = 200;
            interno = 0;
        });
        TNFeStatusServico& status = a.nfe.WebServices().StatusServico();
        ASSERT_TRUE(status.Executar());
        // Confirms that the address came from the table above; without it, a case could pass for
        // lack of the right address instead of by the rule under test.
        EXPECT_EQ(status.URL(), QString::fromLatin1(c.url));
        EXPECT_EQ(status.dhRecbto(), c.esperado) << c.dhRecbto << " " << c.url;
    }
}

// With AjustaAguardaConsultaRet the average time sets the wait before a
// receipt query, in milliseconds; without it the setting stays.
TEST(StatusServico, AjustaAguardaConsultaRet) {
    // Both settings run with the same answer, so the only cause of a different wait is the switch.
    for (const bool ajusta : {true, false}) {
        AmbienteSefaz a;
        // A reference to the live configuration, which is how the value changed by the service can
        // be read back at the end.
        TWebServicesConf& ws = a.nfe.Configuracoes().WebServices();
        ws.SetAjustaAguardaConsultaRet(ajusta);
        // A starting value that the answer can't produce: its 3 seconds give 3000, so 500 at the
        // end means that nothing was written.
        ws.SetAguardarConsultaRet(500);
        const QByteArray resposta =
            EnvelopeStatus(QStringLiteral("2024-01-10T10:05:00-03:00"), 35, 3);
        // The two codes are left as they come in, and Executar still succeeds.
        a.nfe.SetOnTransmit([&](const QByteArray&, const QString&, const QString&, const QString&,
                                QByteArray& Resposta, int&, int&) { Resposta = resposta; });
        ASSERT_TRUE(a.nfe.WebServices().StatusServico().Executar());
        EXPECT_EQ(a.nfe.WebServices().StatusServico().TMed(), 3);
        // 3 seconds times 1000 with the adjustment on, the 500 set above with it off. The average
        // time itself is read in both cases, as the check before this one shows.
        EXPECT_EQ(ws.AguardarConsultaRet(), ajusta ? 3000u : 500u);
    }
}

// Checks the summer time rule that decides whether the shared authority's clock is corrected. The
// cases sit on the edges of a season, where a wrong comparison would show: the start includes
// midnight itself, and the end still includes 00:00 but not 00:01.
TEST(StatusServico, HorarioDeVerao) {
    struct Caso {
        QDateTime momento;
        const char* uf;
        bool verao;
    };
    // Noon is the default, for cases where only the day matters.
    const auto em = [](int a, int m, int d, int h = 12, int min = 0) {
        return QDateTime(QDate(a, m, d), QTime(h, min));
    };
    // In October 2017 the Sundays are 1, 8 and 15, so the season starts on the 15th. In February
    // 2018 they are 4, 11 and 18, which ends it on the 18th. In 2015 the third Sunday is February
    // 15, so the extra week moves the end to the 22nd and the 20th is still inside. An empty state
    // gives false, the same as a state without summer time.
    const Caso casos[] = {
        {em(2017, 10, 15, 0), "SP", true},       // third Sunday of October
        {em(2017, 10, 14, 23, 59), "SP", false}, // the evening before
        {em(2017, 12, 25), "RS", true},
        {em(2018, 2, 18, 0), "DF", true},     // third Sunday of February, 00:00 included
        {em(2018, 2, 18, 0, 1), "DF", false}, // one minute later
        {em(2015, 2, 20), "MG", true},        // 2015: Carnival on the third Sunday, a week more
        {em(2015, 2, 22, 0, 1), "MG", false}, //
        {em(2018, 10, 21), "SP", false},      // 2018 started on the first Sunday of November
        {em(2018, 11, 4, 0), "SP", true},     //
        {em(2019, 1, 10), "SP", true},        // the last season
        {em(2019, 11, 10), "SP", false},      // none afterwards
        {em(2018, 1, 10), "AM", false},       // a state without summer time
        {em(2018, 1, 10), "", false},
    };
    // The moment and the state are printed on failure, since the loop alone would not tell which
    // case broke.
    for (const Caso& c : casos)
        EXPECT_EQ(HorarioDeVeraoBrasil(c.momento, QString::fromLatin1(c.uf)), c.verao)
            << c.momento.toString(Qt::ISODate).toStdString() << " " << c.uf;
}
