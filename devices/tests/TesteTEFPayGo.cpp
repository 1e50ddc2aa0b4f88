// The default file-exchange kind against a payment program that answers the
// request files the way the real one does: status file first, then the
// response file. It answers from inside the component's wait, so no thread
// and no clock race decide the outcome.
#include "MundoTEF.h"
#include "UFisTEFErro.h"
#include "UProcesso.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

using namespace velk;
using namespace velk::teste;

namespace {

// Stands in for the payment program by hooking the component's wait event. Whenever the component
// waits, Atende looks for a request file, takes it, records it and writes the answer files, all in
// the test's own thread. A test steers it through the public fields and reads the recorded
// requests afterwards. The hook keeps a pointer to this object, so it must stay in place for as
// long as the component may wait.
class GPFalso {
public:
    explicit GPFalso(MundoTEF& m) : FMundo(m), FTipo(m.TEF->TEFPayGo()) {
        for (auto [arquivo, nome] : {std::pair{&FTipo.ArqTemp, "req/intpos.tmp"},
                                     {&FTipo.ArqReq, "req/intpos.001"},
                                     {&FTipo.ArqSTS, "resp/intpos.sts"},
                                     {&FTipo.ArqResp, "resp/intpos.001"}})
            *arquivo = m.Pasta() + QLatin1Char('/') + QLatin1String(nome);
        QDir().mkpath(m.Pasta() + QStringLiteral("/req"));
        QDir().mkpath(m.Pasta() + QStringLiteral("/resp"));
        // The handler already installed is kept and called after Atende, so whatever the world
        // records about the wait is still recorded.
        auto anterior = m.TEF->OnAguardaResp;
        m.TEF->OnAguardaResp = [this, anterior](const QString& a, int s, bool& i) {
            Atende();
            anterior(a, s, i);
            // Only so that a broken wait ends the test instead of hanging it.
            if (s >= 0 && ++FRodadas > 3000)
                i = true;
        };
    }

    // While false, requests stay on disk and are not recorded, as if the program were not running.
    bool Ativo = true;
    // Operations taken but never answered (no status file).
    QStringList Mudo;
    // Further lines of every status file.
    QStringList LinhasSTS;
    // Lines of the response per operation (header and ID are added).
    std::map<QString, QStringList> Respostas;
    QStringList Pedidos; // "<header> <key 027 or 012>" of every request seen
    // The lines of every request, without the ID (it counts from the clock).
    std::vector<QStringList> Requisicoes;
    // Filled together with Requisicoes, so equal indexes belong to the same request, but only if a
    // test that clears one list clears the other as well.
    QStringList Ids;

private:
    // Handles at most one request per call and returns at once when there is none, since the wait
    // calls it over and over.
    void Atende() {
        if (!Ativo || !QFile::exists(FTipo.ArqReq))
            return;
        TFisTEFArquivo req;
        req.LeArquivo(FTipo.ArqReq);
        // Deleting the request marks it as taken and keeps the next round of the wait from
        // answering it twice.
        QFile::remove(FTipo.ArqReq);
        const QString header = req.LeInformacao(0, 0).AsString();
        const QString id = req.LeInformacao(1, 0).AsString();
        // Key 012 is added to the header, so a confirmation reads "CNF 111". Requests without that
        // key, such as ATV, are left with a trailing space that trimmed() removes.
        Pedidos << (header + QLatin1Char(' ') + req.LeInformacao(12, 0).AsString()).trimmed();
        QStringList linhas = req.Conteudo();
        linhas.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("001-000")); });
        Requisicoes.push_back(linhas);
        Ids << id;
        // The request has been taken and recorded by now, but no file is written, so the component
        // finds no status and gives up.
        if (Mudo.contains(header))
            return;
        TFisTEFArquivo sts;
        sts.GravaInformacao(0, 0, header);
        sts.GravaInformacao(1, 0, id);
        sts.GravaInformacao(999, 999, QStringLiteral("0"));
        // The extra lines go in unchecked, which lets a test spoil the status file on purpose.
        sts.SetConteudo(sts.Conteudo() + LinhasSTS);
        // An operation without an entry, such as ATV or CNF in these tests, gets a status file
        // alone.
        const auto it = Respostas.find(header);
        if (it != Respostas.end()) {
            TFisTEFArquivo resp;
            resp.SetConteudo(it->second);
            // The header and ID are copied from the request, because the answer has to belong to
            // the request that is waiting for it.
            resp.GravaInformacao(0, 0, header);
            resp.GravaInformacao(1, 0, id);
            resp.GravaInformacao(999, 999, QStringLiteral("0"));
            resp.GravarArquivo(FTipo.ArqResp);
        }
        // The response is already complete when the status file appears, and both are on disk
        // before the component's wait goes on.
        sts.GravarArquivo(FTipo.ArqSTS);
    }

    MundoTEF& FMundo;
    TFisTEFDClass& FTipo;
    // Runs on over the object's whole life and is not reset between waits, so the limit of 3000
    // covers a complete test.
    int FRodadas = 0;
};

// Builds an approved response: 009-000 is 0 and the amount is in cents without a separator, so
// "10000" means 100,00. The 2 in 028-000 agrees with the two 029 lines of the receipt. Header, ID
// and closing line are left out because Atende adds them; a test that writes these lines straight
// to a backup file must add a header and a closing line itself.
QStringList Aprovada(const QString& nsu, const QString& centavos) {
    return {QStringLiteral("009-000 = 0"),        QStringLiteral("003-000 = ") + centavos,
            QStringLiteral("010-000 = REDE"),     QStringLiteral("011-000 = 10"),
            QStringLiteral("012-000 = ") + nsu,   QStringLiteral("027-000 = FIN") + nsu,
            QStringLiteral("028-000 = 2"),        QStringLiteral("029-001 = \"VIA 1\""),
            QStringLiteral("029-002 = \"LINHA\"")};
}

} // namespace

TEST(TEFPayGo, PagamentoAprovadoImpressoEConfirmadoPelosArquivos) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    // The component is initialised with the printer free ("L") and the sale is opened afterwards
    // ("V"), the order the other sale tests follow too.
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    EXPECT_EQ(gp.Pedidos, QStringList{QStringLiteral("ATV")});
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V("100,00");
    gp.Respostas[QStringLiteral("CRT")] = Aprovada(QStringLiteral("111"), QStringLiteral("10000"));
    // Has to come before the payment, since the setter throws once a response is pending. With it
    // off, the approved card stays pending after CRT and can be examined.
    m.TEF->SetAutoFinalizarCupom(false);
    ASSERT_TRUE(m.TEF->CRT(V("100,00"), QStringLiteral("01"), QStringLiteral("55")));
    // The first ATV comes from the initialisation; the second is the check that the program is
    // alive, sent ahead of the CRT itself.
    EXPECT_EQ(gp.Pedidos,
              QStringList({QStringLiteral("ATV"), QStringLiteral("ATV"), QStringLiteral("CRT")}));
    ASSERT_EQ(m.TEF->RespostasPendentes().Count(), 1);
    // A reference into the pending list, good only until the printing below empties that list.
    // This is why the last checks spell out the backup path instead of asking r for it.
    const TFisTEFDResp& r = m.TEF->RespostasPendentes().Objects(0);
    EXPECT_TRUE(r.Credito);
    EXPECT_EQ(r.TipoOperacao, TFisTEFRespTipoOperacao::opAvista);
    EXPECT_EQ(r.ArqBackup(), m.Backup() + QStringLiteral("/TEF_PagGo_001.tef"));
    // Until the confirmation there are two files for the payment: the backup copy and the
    // program's own response. The backup is what a later start would find if this one were cut
    // short.
    EXPECT_TRUE(QFile::exists(r.ArqBackup()));
    EXPECT_TRUE(QFile::exists(m.TEF->TEFPayGo().ArqResp)) << "stays until confirmed";

    m.TEF->ImprimirTransacoesPendentes();
    // The confirmation carries the response's 012 value, and once it has gone out both files may
    // be deleted, as the checks below expect.
    EXPECT_EQ(gp.Pedidos.last(), QStringLiteral("CNF 111"));
    EXPECT_EQ(m.Dono->Vias, QStringList({QStringLiteral("trVinculado 1: VIA 1"),
                                         QStringLiteral("trVinculado 2: VIA 1")}));
    EXPECT_FALSE(QFile::exists(m.Backup() + QStringLiteral("/TEF_PagGo_001.tef")));
    EXPECT_FALSE(QFile::exists(m.TEF->TEFPayGo().ArqResp));
}

TEST(TEFPayGo, RecusaQueCobriaOSaldoDesfazOCartaoPendente) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V("100,00");
    m.TEF->SetAutoFinalizarCupom(false);
    m.TEF->SetMultiplosCartoes(true);
    // The first card pays 40,00 of 100,00 and stays pending; the response is then swapped, so the
    // 60,00 that would settle the sale is declined (009-000 is 5, not 0).
    gp.Respostas[QStringLiteral("CRT")] = Aprovada(QStringLiteral("111"), QStringLiteral("4000"));
    ASSERT_TRUE(m.TEF->CRT(V("40,00"), QStringLiteral("01")));
    gp.Respostas[QStringLiteral("CRT")] = {QStringLiteral("009-000 = 5"),
                                           QStringLiteral("030-000 = TRANSACAO NEGADA")};
    // A declined card makes CRT return false; it is not an exception.
    EXPECT_FALSE(m.TEF->CRT(V("60,00"), QStringLiteral("01")));
    // The operator is asked whether to go on with another form of payment. The fake owner's answer
    // is No, and that is what sets off the cancelling checked below.
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmYesNo),
              QStringList{QStringLiteral(
                  "Gostaria de continuar a transação com outra(s) forma(s) de pagamento ?")});
    EXPECT_TRUE(m.Dono->Comandos.contains(QStringLiteral("opeCancelaCupom")));
    // Giving up the sale also undoes the card already approved: NCN with its number goes out, and
    // the pending list and the backup folder end up empty.
    EXPECT_EQ(gp.Pedidos.last(), QStringLiteral("NCN 111"));
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    const QStringList avisos = m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK);
    EXPECT_TRUE(avisos.contains(QStringLiteral("TRANSACAO NEGADA")));
    // The value shown comes from the response's cents: "4000" is displayed as 40,00.
    EXPECT_TRUE(avisos.contains(QStringLiteral(
        "Última Transação TEF foi cancelada\r\n\r\nRede: REDE\r\nNSU: 111\r\nValor: 40,00")));
}

TEST(TEFPayGo, GerenciadorInativoEAtivadoAutomaticamente) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    gp.Ativo = false;
    QStringList iniciados;
    // The replaced launcher starts nothing. It notes the program's path and wakes the fake, so
    // that the next wait finds its request answered.
    DefineLancador([&](const QString& programa, const QStringList&, bool) {
        iniciados << programa;
        gp.Ativo = true;
        return ResultadoProcesso{true, 0, {}};
    });
    m.TEF->TEFPayGo().GPExeName = m.Pasta() + QStringLiteral("/gp");
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    // The launcher holds references to gp and iniciados, so it is put back before those locals go
    // out of scope.
    DefineLancador({});
    EXPECT_EQ(iniciados, QStringList{m.Pasta() + QStringLiteral("/gp")});
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK),
              QStringList{QStringLiteral(
                  "O Gerenciador Padrão não está ativo e será ativado automaticamente!")});
    // A single ATV is recorded although the first attempt went unanswered, because the fake notes
    // only requests it takes.
    EXPECT_EQ(gp.Pedidos, QStringList{QStringLiteral("ATV")});
    EXPECT_TRUE(m.TEF->Inicializado(TFisTEFDTipo::gpPayGo));
}

TEST(TEFPayGo, RelatorioComTextoDoOperadorFicaCincoSegundos) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    // An administrative report has no amount, so the cents are empty; the text in 030-000 is what
    // makes the component show a message to the operator.
    QStringList resp = Aprovada(QStringLiteral("222"), QString());
    resp << QStringLiteral("030-000 = RETIRE O RELATORIO");
    gp.Respostas[QStringLiteral("ADM")] = resp;
    QList<QDateTime> quando;
    // The existing handler is kept and called after the time has been noted, so the messages still
    // reach the fake owner.
    auto exibe = m.TEF->OnExibeMsg;
    m.TEF->OnExibeMsg = [&](TFisTEFDOperacaoMensagem op, const QString& msg, int& r) {
        if (op == TFisTEFDOperacaoMensagem::opmExibirMsgOperador ||
            op == TFisTEFDOperacaoMensagem::opmRemoverMsgOperador)
            quando << Agora();
        exibe(op, msg, r);
    };
    EXPECT_TRUE(m.TEF->ADM());
    // One message shown and one removed; the test stops here otherwise, as both entries are
    // indexed next.
    ASSERT_EQ(quando.size(), 2);
    // Times are taken from Agora(), the clock the component is tested under, so the five seconds
    // are measured on that clock.
    EXPECT_GE(quando[0].secsTo(quando[1]), 5);
    // The report is printed as a management report, with no sale receipt opened or closed around
    // it.
    EXPECT_EQ(m.Dono->Comandos,
              QStringList({QStringLiteral("opeAbreGerencial"), QStringLiteral("opePulaLinhas"),
                           QStringLiteral("opeFechaGerencial")}));
    EXPECT_EQ(gp.Pedidos.last(), QStringLiteral("CNF 222"));
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
}

TEST(TEFPayGo, BackupDeixadoEConfirmadoComOECFLivre) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    QDir().mkpath(m.Backup());
    TFisTEFArquivo backup;
    // Aprovada leaves out the header and the closing line, so they are added here to make the file
    // look like a copy kept from an earlier CRT.
    backup.SetConteudo(Aprovada(QStringLiteral("333"), QStringLiteral("2500")) +
                       QStringList{QStringLiteral("000-000 = CRT"), QStringLiteral("999-999 = 0")});
    backup.GravarArquivo(m.Backup() + QStringLiteral("/TEF_PagGo_001.tef"), true);
    // Both this and the printer state are set before Inicializar, because that call is what finds
    // the backup and decides its fate. Here, with the printer free, the payment is confirmed; the
    // cheque test below starts with state "O" and sees a cancellation instead.
    m.TEF->ConfirmarAntesDosComprovantes = true;
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    EXPECT_TRUE(gp.Pedidos.contains(QStringLiteral("CNF 333")));
    EXPECT_EQ(m.Dono->Confirmados, QStringList{QStringLiteral("333")});
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK),
              QStringList{QStringLiteral(
                  "Transação T.E.F. realizada com sucesso.\r\nPara reimpressão, favor solicitar o "
                  "último cupom.\r\nNSU: 333\r\n\r\nNo caso da Cielo, utilize apenas os 6 "
                  "últimos dígitos")});
    // Once it is settled the copy must go, or the next start would treat the same payment again.
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
}

namespace {

// A payment program ready for a sale at the fake printer (state V, subtotal).
void PreparaVenda(MundoTEF& m, GPFalso& gp, const char* subtotal) {
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V(subtotal);
    m.TEF->SetAutoFinalizarCupom(false);
    // Drops the initial ATV, so that index 0 is the first request of the sale. Pedidos and Ids
    // keep theirs.
    gp.Requisicoes.clear();
}

// An approved response whose receipt starts with `via`.
QStringList AprovadaComVia(const QString& nsu, const QString& centavos, const QString& via) {
    QStringList r = Aprovada(nsu, centavos);
    // The quotes are part of the search text, so only the first receipt line changes and "LINHA"
    // stays.
    r.replaceInStrings(QStringLiteral("\"VIA 1\""), QLatin1Char('"') + via + QLatin1Char('"'));
    return r << QStringLiteral("002-000 = 4321");
}

} // namespace

TEST(TEFPayGo, ChequeEmRelatorioGerencialAoLadoDoCartao) {
    // The two rows differ in when payments reach the printer. Without automatic payment they are
    // registered together during the final printing, after the subtotal; with it each one is
    // registered as soon as it is approved, so both stand before the subtotal.
    const struct {
        bool autoEfetuar;
        QStringList inicio; // commands before the receipt closes
        int ordemCartao;
    } casos[] = {
        {false,
         {QStringLiteral("Subtotaliza 0,00"), QStringLiteral("opeImprimePagamentos"),
          QStringLiteral("Pagamento 03 60,00"), QStringLiteral("Pagamento 05 40,00")},
         0},
        {true,
         {QStringLiteral("Pagamento 03 60,00"), QStringLiteral("Pagamento 05 40,00"),
          QStringLiteral("Subtotaliza 0,00"), QStringLiteral("opeImprimePagamentos")},
         2},
    };
    for (const auto& c : casos) {
        RelogioAndando relogio;
        MundoTEF m;
        GPFalso gp(m);
        PreparaVenda(m, gp, "100,00");
        // Set before the first card, so that both payments of the sale follow the same path.
        m.TEF->SetAutoEfetuarPagamento(c.autoEfetuar);
        m.TEF->CHQEmGerencial = true;
        m.TEF->ImprimirViaClienteReduzida = true;
        gp.Respostas[QStringLiteral("CRT")] =
            AprovadaComVia(QStringLiteral("111"), QStringLiteral("6000"), QStringLiteral("CARTAO"));
        gp.Respostas[QStringLiteral("CHQ")] =
            AprovadaComVia(QStringLiteral("222"), QStringLiteral("4000"), QStringLiteral("CHEQUE"))
            << QStringLiteral("032-000 = AUT123");
        ASSERT_TRUE(m.TEF->CRT(V("60,00"), QStringLiteral("03"), QStringLiteral("4321")));
        ASSERT_TRUE(m.TEF->CHQ(V("40,00"), QStringLiteral("05"), QStringLiteral("4321"), QString(),
                               QLatin1Char('F'), QStringLiteral("123.456.789-09"),
                               QDate(2026, 3, 20), QStringLiteral("001"), QStringLiteral("0123"),
                               QStringLiteral("4"), QStringLiteral("0000004567"),
                               QStringLiteral("8"), QStringLiteral("000123"), QStringLiteral("9"),
                               QStringLiteral("777")));
        // The cheque request carries every field but the clearing code.
        ASSERT_EQ(gp.Requisicoes.size(), 4u); // ATV, CRT, ATV, CHQ
        EXPECT_EQ(
            gp.Requisicoes[3],
            QStringList({"000-000 = CHQ", "002-000 = 4321", "003-000 = 4000", "004-000 = 0",
                         "006-000 = F", "007-000 = 123.456.789-09", "008-000 = 20032026",
                         "033-000 = 001", "034-000 = 0123", "035-000 = 4", "036-000 = 0000004567",
                         "037-000 = 8", "038-000 = 000123", "039-000 = 9", "999-999 = 0"}));
        auto& pendentes = m.TEF->RespostasPendentes();
        ASSERT_EQ(pendentes.Count(), 2);
        // With automatic payment the card gets order 2 and the cheque, which completes the 100,00,
        // gets 999; without it both remain 0.
        EXPECT_EQ(pendentes.Objects(0).OrdemPagamento(), c.ordemCartao);
        EXPECT_EQ(pendentes.Objects(1).OrdemPagamento(), c.autoEfetuar ? 999 : 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(pendentes.Objects(i).ViaClienteReduzida) << i;

        m.TEF->ImprimirTransacoesPendentes();
        QStringList esperados = c.inicio;
        // From here on the two rows agree: the receipt closes, the card is printed on a linked
        // receipt for 60,00, and the cheque follows in a management report because of
        // CHQEmGerencial.
        esperados << QStringLiteral("opeFechaCupom")
                  << QStringLiteral("AbreVinculado 4321 03 60,00")
                  << QStringLiteral("opePulaLinhas") << QStringLiteral("opePulaLinhas")
                  << QStringLiteral("opeFechaVinculado") << QStringLiteral("opeAbreGerencial")
                  << QStringLiteral("opePulaLinhas") << QStringLiteral("opeFechaGerencial");
        EXPECT_EQ(m.Dono->Comandos, esperados) << c.autoEfetuar;
        EXPECT_EQ(m.Dono->Vias, QStringList({QStringLiteral("trVinculado 1: CARTAO"),
                                             QStringLiteral("trVinculado 2: CARTAO"),
                                             QStringLiteral("trGerencial 1: CHEQUE"),
                                             QStringLiteral("trGerencial 2: CHEQUE")}));
        // Both are confirmed, in the order they were paid.
        EXPECT_EQ(gp.Pedidos.filter(QStringLiteral("CNF")),
                  QStringList({QStringLiteral("CNF 111"), QStringLiteral("CNF 222")}));
        // value(0) yields an empty string if no message was shown, so a missing message fails the
        // comparison instead of crashing.
        EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK).value(0),
                  QStringLiteral("Favor anotar no verso do Cheque:\r\nAUT123"));
        EXPECT_TRUE(m.ArquivosBackup().isEmpty());
        // pendentes refers to the component's own list, so it shows here that printing has emptied
        // it.
        EXPECT_TRUE(pendentes.isEmpty());
    }
}

TEST(TEFPayGo, RequisicoesDeCancelamentoPreAutorizacaoEDocumento) {
    // Every part of the date and time differs, so a swapped day and month or a lost zero would
    // show: 022-000 becomes 09032026 and 023-000 becomes 143005.
    const QDateTime quando(QDate(2026, 3, 9), QTime(14, 30, 5));
    // Declared outside the table because the CDP row's operation writes to it by reference; it is
    // checked after the loop.
    QString documento;
    // Each row gives the program's answer, the call and the exact request lines expected. A
    // 009-000 of 0 makes the call return true and 5 makes it return false. In the PRE row the
    // document "12-34" is sent as 1234, and 50,00 as 5000.
    const struct {
        const char* header;
        QStringList resposta;
        std::function<bool(TFisTEFD&)> operacao;
        QStringList requisicao;
        bool resultado;
    } casos[] = {
        {"CNC",
         {QStringLiteral("009-000 = 0")},
         [&](TFisTEFD& t) {
             return t.CNC(QStringLiteral("REDE"), QStringLiteral("555"), quando, V("25,00"));
         },
         {"000-000 = CNC", "003-000 = 2500", "010-000 = REDE", "012-000 = 555",
          "022-000 = 09032026", "023-000 = 143005", "999-999 = 0"},
         true},
        {"CNC",
         {QStringLiteral("009-000 = 5")},
         [&](TFisTEFD& t) {
             // The additional argument shows up as 013-000; the shorter call above sends no such
             // line.
             return t.CNC(QStringLiteral("REDE"), QStringLiteral("555"), quando, V("25,00"),
                          QStringLiteral("AUT9"));
         },
         {"000-000 = CNC", "003-000 = 2500", "010-000 = REDE", "012-000 = 555", "013-000 = AUT9",
          "022-000 = 09032026", "023-000 = 143005", "999-999 = 0"},
         false},
        {"PRE",
         {QStringLiteral("009-000 = 0")},
         [&](TFisTEFD& t) { return t.PRE(V("50,00"), QStringLiteral("12-34"), 1); },
         {"000-000 = PRE", "002-000 = 1234", "003-000 = 5000", "004-000 = 1", "999-999 = 0"},
         true},
        {"CDP",
         {QStringLiteral("009-000 = 0"), QStringLiteral("007-000 = 12345678909")},
         [&](TFisTEFD& t) {
             // A value set beforehand, so the final check can tell that CDP replaced it with the
             // 007-000 of the response.
             documento = QStringLiteral("anterior");
             return t.CDP(QStringLiteral("F"), documento);
         },
         {"000-000 = CDP", "006-000 = F", "999-999 = 0"},
         true},
    };
    for (const auto& c : casos) {
        RelogioAndando relogio;
        MundoTEF m;
        GPFalso gp(m);
        m.Dono->Estado = QLatin1Char('L');
        m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
        // Removes the ATV of the initialisation, leaving the operation's own ATV and the operation
        // itself as the two requests counted below.
        gp.Requisicoes.clear();
        gp.Respostas[QLatin1String(c.header)] = c.resposta;
        EXPECT_EQ(c.operacao(*m.TEF), c.resultado) << c.header;
        ASSERT_EQ(gp.Requisicoes.size(), 2u) << c.header; // ATV, then the operation
        EXPECT_EQ(gp.Requisicoes[1], c.requisicao) << c.header;
        // The response file is always consumed.
        EXPECT_FALSE(QFile::exists(m.TEF->TEFPayGo().ArqResp)) << c.header;
    }
    EXPECT_EQ(documento, QStringLiteral("12345678909"));
}

TEST(TEFPayGo, ChequeConfirmadoDeixadoNoBackupECanceladoComSeusDados) {
    const struct {
        const char* status;
        QStringList cancelados;
    } casos[] = {{"0", {QStringLiteral("333")}}, {"5", {}}};
    for (const auto& c : casos) {
        RelogioAndando relogio;
        MundoTEF m;
        GPFalso gp(m);
        // The answer must be ready before Inicializar, since the cancellation is sent from within
        // that call.
        gp.Respostas[QStringLiteral("CNC")] = {QStringLiteral("009-000 = ") +
                                               QLatin1String(c.status)};
        QDir().mkpath(m.Backup());
        TFisTEFArquivo backup;
        // A cheque payment as an earlier run would have kept it, with the bank details and dates
        // the cancellation has to repeat.
        backup.SetConteudo(
            Aprovada(QStringLiteral("333"), QStringLiteral("4000")) +
            QStringList{"000-000 = CHQ", "002-000 = 4321", "006-000 = F", "007-000 = 12345678909",
                        "013-000 = AUT7", "022-000 = 10032026", "023-000 = 101500", "033-000 = 001",
                        "034-000 = 0123", "038-000 = 000123", "899-001 = S", "999-999 = 0"});
        backup.GravarArquivo(m.Backup() + QStringLiteral("/TEF_PagGo_001.tef"), true);
        // With the printer in state "O" the payment left behind is cancelled at the start rather
        // than confirmed.
        m.Dono->Estado = QLatin1Char('O');
        m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
        ASSERT_FALSE(gp.Requisicoes.empty());
        // The cancellation may or may not be preceded by an ATV, so the first request that is not
        // one is picked.
        const QStringList cnc = gp.Requisicoes.front().value(0) == QStringLiteral("000-000 = ATV")
                                    ? gp.Requisicoes.at(1)
                                    : gp.Requisicoes.front();
        // The request is rebuilt from the backup: amount, network, number and cheque fields are
        // carried over, while the receipt lines (028 and 029) and 899-001 are left out.
        EXPECT_EQ(cnc, QStringList({"000-000 = CNC", "002-000 = 4321", "003-000 = 4000",
                                    "004-000 = 0", "006-000 = F", "007-000 = 12345678909",
                                    "010-000 = REDE", "012-000 = 333", "013-000 = AUT7",
                                    "022-000 = 10032026", "023-000 = 101500", "033-000 = 001",
                                    "034-000 = 0123", "038-000 = 000123", "999-999 = 0"}))
            << c.status;
        // The owner hears of the cancellation only if the program accepted it (status 0). When it
        // is refused (5), the operator is asked one question instead.
        EXPECT_EQ(m.Dono->Cancelados, c.cancelados) << c.status;
        EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmYesNo).size(),
                  c.cancelados.isEmpty() ? 1 : 0);
        // The copy is removed in both cases, so a refused cancellation is not tried again at each
        // start.
        EXPECT_TRUE(m.ArquivosBackup().isEmpty()) << c.status;
    }
}

TEST(TEFPayGo, ChequeQueOGerenciadorNaoTomaFalhaSemEsperarResposta) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    PreparaVenda(m, gp, "40,00");
    // ATV is still answered and only the cheque is swallowed, so the failure comes from the
    // missing status file of the CHQ and not from the check before it.
    gp.Mudo << QStringLiteral("CHQ");
    EXPECT_EQ(Erro<EFisTEFDGPNaoResponde>([&] {
                  m.TEF->CHQ(V("40,00"), QStringLiteral("05"), QStringLiteral("4321"),
                             QStringLiteral("12345678"));
              }),
              QStringLiteral("O gerenciador padrão PagGo não está ativo !"));
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    // The waiting flag must be cleared even though the call ended in an exception, otherwise the
    // component would appear busy from then on.
    EXPECT_FALSE(m.TEF->AguardandoResposta());
}

TEST(TEFPayGo, EstadosEAjusteDaRequisicaoAntesDeFinalizar) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    QList<int> req, resp;
    // The handlers are installed after the initialisation, so its ATV is not in the lists.
    m.TEF->OnMudaEstadoReq = [&](TFisTEFDReqEstado e) { req << static_cast<int>(e); };
    // Only ADM leaves states here: the ATV before it gets a status file but no response file.
    m.TEF->OnMudaEstadoResp = [&](TFisTEFDRespEstado e) { resp << static_cast<int>(e); };
    // The owner edits the request file itself: a key of its own and another ID.
    m.TEF->OnAntesFinalizarRequisicao = [](TFisTEFDReq& r) {
        if (r.Header() != QStringLiteral("ADM"))
            return;
        r.Conteudo().GravaInformacao(701, 0, QStringLiteral("VELK"));
        r.Conteudo().GravaInformacao(1, 0, QStringLiteral("4242"));
    };
    gp.Respostas[QStringLiteral("ADM")] = {QStringLiteral("009-000 = 0")};
    // Both lists are cleared together to keep their indexes in step: 0 is the ATV and 1 the ADM.
    gp.Requisicoes.clear();
    gp.Ids.clear();
    // Answered under the edited ID, so the component took it over.
    EXPECT_TRUE(m.TEF->ADM());
    ASSERT_EQ(gp.Requisicoes.size(), 2u);
    EXPECT_TRUE(gp.Requisicoes[1].contains(QStringLiteral("701-000 = VELK")));
    EXPECT_EQ(gp.Ids.value(1), QStringLiteral("4242"));
    // ATV, then the operation: starting, file, waiting, checking, done.
    EXPECT_EQ(req, QList<int>({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    // Waiting, read, processing, finished.
    EXPECT_EQ(resp, QList<int>({1, 0, 2, 3}));
    // Showing text on the pin pad is not offered by the file-exchange kind, and the error names
    // its class.
    EXPECT_EQ(Erro<EFisTEFDErro>([&] { m.TEF->ExibirMensagemPinPad(QStringLiteral("VELK")); }),
              QStringLiteral("ExibirMensagemPinPad não disponível para: TFisTEFDClassTXT"));
}

TEST(TEFPayGo, PagamentoQueAImpressoraNaoRegistraEDesfeito) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    PreparaVenda(m, gp, "100,00");
    m.TEF->SetAutoEfetuarPagamento(true);
    // The program approves the card, but the printer's payment command answers 0, so the failure
    // arises after the money has been authorised.
    m.TEF->OnComandaECFPagamento = [](const QString&, Currency, int& ret) { ret = 0; };
    gp.Respostas[QStringLiteral("CRT")] = Aprovada(QStringLiteral("111"), QStringLiteral("10000"));
    m.Dono->RespostasSimNao = {7}; // do not try printing again
    // CRT returns false here although the card was approved, because a payment the printer has not
    // registered does not count. The card is then undone with NCN 111 and the sale is cancelled.
    EXPECT_FALSE(m.TEF->CRT(V("100,00"), QStringLiteral("01")));
    EXPECT_EQ(gp.Pedidos.last(), QStringLiteral("NCN 111"));
    EXPECT_TRUE(m.Dono->Comandos.contains(QStringLiteral("opeCancelaCupom")));
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    EXPECT_FALSE(QFile::exists(m.TEF->TEFPayGo().ArqResp));
}

// A response file beyond what its fields can mean: the payment fails with
// the file and the field named, the file is put aside and logged; one left
// behind is put aside at the next start, which goes on.
TEST(TEFPayGo, RespostaRecusadaNaVendaENaInicializacaoAfastada) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    TFisTEFDClass& tipo = m.TEF->TEFPayGo();
    // Set before the payment, so that the refusal is written to this log.
    tipo.ArqLOG = m.Pasta() + QStringLiteral("/PayGo.log");
    PreparaVenda(m, gp, "100,00");
    QStringList absurda = Aprovada(QStringLiteral("111"), QStringLiteral("10000"));
    // The value still fits a 32-bit integer, so it is refused for lying outside 0 to 999 and not
    // for being unreadable.
    absurda.replaceInStrings(QStringLiteral("028-000 = 2"), QStringLiteral("028-000 = 2147483647"));
    gp.Respostas[QStringLiteral("CRT")] = absurda;
    const QString recusa = QStringLiteral("Arquivo: ") + tipo.ArqResp +
                           QStringLiteral(" recusado. Campo 028-000 fora do limite (0 a 999): "
                                          "2147483647");
    EXPECT_EQ(Erro<EFisTEFArquivoRecusado>([&] { m.TEF->CRT(V("100,00"), QStringLiteral("01")); }),
              recusa);
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    // The file must leave the exchange folder, or it would be in the way of the next response.
    EXPECT_FALSE(QFile::exists(tipo.ArqResp));
    const QString pasta = m.Backup() + QStringLiteral("/Recusados");
    QStringList recusados = QDir(pasta).entryList(QDir::Files);
    ASSERT_EQ(recusados.size(), 1);
    // The original name is kept at the end, behind a prefix that tells one refused file from
    // another.
    EXPECT_TRUE(recusados[0].endsWith(QStringLiteral("-intpos.001")));
    QFile log(tipo.ArqLOG);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("PagGo LerRespostaRequisicao: ") + recusa +
                              QStringLiteral(" Movido para: ") + pasta + u'/' + recusados[0]));

    // Left behind by a program that stopped: the next start puts it aside.
    TFisTEFArquivo deixada;
    deixada.SetConteudo(absurda);
    deixada.GravarArquivo(tipo.ArqResp);
    // A second component on the same folder plays the restarted program: it shares the exchange
    // files and the backup folder with the first.
    MundoTEF outro(m.Pasta());
    GPFalso gp2(outro);
    outro.Dono->Estado = QLatin1Char('O');
    outro.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    // Unlike the payment above, the start does not fail because of the bad file; it moves the file
    // away and completes.
    EXPECT_TRUE(outro.TEF->TEFPayGo().Inicializado());
    EXPECT_FALSE(QFile::exists(tipo.ArqResp));
    // The second file stands beside the first one, which was not overwritten.
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files).size(), 2);
}

// The payment program's status file is refused while a good backup copy is
// being confirmed: the copy stays where it is for the next start.
TEST(TEFPayGo, StatusRecusadoNaoAfastaOBackupBom) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    QDir().mkpath(m.Backup());
    TFisTEFArquivo backup;
    backup.SetConteudo(Aprovada(QStringLiteral("333"), QStringLiteral("2500")) +
                       QStringList{QStringLiteral("000-000 = CRT"), QStringLiteral("999-999 = 0")});
    const QString nome = m.Backup() + QStringLiteral("/TEF_PagGo_001.tef");
    backup.GravarArquivo(nome, true);
    // Goes into the status file of every request, while the backup copy itself remains readable.
    gp.LinhasSTS = {QStringLiteral("028-000 = 2147483647")};
    m.TEF->ConfirmarAntesDosComprovantes = true;
    m.Dono->Estado = QLatin1Char('L');
    TFisTEFDClass& tipo = m.TEF->TEFPayGo();
    // The message names the status file, not the backup, and the error passes out of Inicializar,
    // unlike that for an old response file, which is put aside.
    EXPECT_EQ(Erro<EFisTEFArquivoRecusado>([&] { m.TEF->Inicializar(TFisTEFDTipo::gpPayGo); }),
              QStringLiteral("Arquivo: ") + tipo.ArqSTS +
                  QStringLiteral(" recusado. Campo 028-000 fora do limite (0 a 999): 2147483647"));
    EXPECT_TRUE(QFile::exists(nome));
    // Without this folder, neither the backup nor the status file can have been put aside.
    EXPECT_FALSE(QDir(m.Backup() + QStringLiteral("/Recusados")).exists());
}
