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
        auto anterior = m.TEF->OnAguardaResp;
        m.TEF->OnAguardaResp = [this, anterior](const QString& a, int s, bool& i) {
            Atende();
            anterior(a, s, i);
        };
    }

    bool Ativo = true;
    // Lines of the response per operation (header and ID are added).
    std::map<QString, QStringList> Respostas;
    QStringList Pedidos; // "<header> <key 027 or 012>" of every request seen

private:
    void Atende() {
        if (!Ativo || !QFile::exists(FTipo.ArqReq))
            return;
        TFisTEFArquivo req;
        req.LeArquivo(FTipo.ArqReq);
        QFile::remove(FTipo.ArqReq);
        const QString header = req.LeInformacao(0, 0).AsString();
        const QString id = req.LeInformacao(1, 0).AsString();
        Pedidos << (header + QLatin1Char(' ') + req.LeInformacao(12, 0).AsString()).trimmed();
        TFisTEFArquivo sts;
        sts.GravaInformacao(0, 0, header);
        sts.GravaInformacao(1, 0, id);
        sts.GravaInformacao(999, 999, QStringLiteral("0"));
        const auto it = Respostas.find(header);
        if (it != Respostas.end()) {
            TFisTEFArquivo resp;
            resp.SetConteudo(it->second);
            resp.GravaInformacao(0, 0, header);
            resp.GravaInformacao(1, 0, id);
            resp.GravaInformacao(999, 999, QStringLiteral("0"));
            resp.GravarArquivo(FTipo.ArqResp);
        }
        sts.GravarArquivo(FTipo.ArqSTS);
    }

    MundoTEF& FMundo;
    TFisTEFDClass& FTipo;
};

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
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    EXPECT_EQ(gp.Pedidos, QStringList{QStringLiteral("ATV")});
    m.Dono->Estado = QLatin1Char('V');
    m.Dono->SubTotal = V("100,00");
    gp.Respostas[QStringLiteral("CRT")] = Aprovada(QStringLiteral("111"), QStringLiteral("10000"));
    m.TEF->SetAutoFinalizarCupom(false);
    ASSERT_TRUE(m.TEF->CRT(V("100,00"), QStringLiteral("01"), QStringLiteral("55")));
    EXPECT_EQ(gp.Pedidos,
              QStringList({QStringLiteral("ATV"), QStringLiteral("ATV"), QStringLiteral("CRT")}));
    ASSERT_EQ(m.TEF->RespostasPendentes().Count(), 1);
    const TFisTEFDResp& r = m.TEF->RespostasPendentes().Objects(0);
    EXPECT_TRUE(r.Credito);
    EXPECT_EQ(r.TipoOperacao, TFisTEFRespTipoOperacao::opAvista);
    EXPECT_EQ(r.ArqBackup(), m.Backup() + QStringLiteral("/TEF_PagGo_001.tef"));
    EXPECT_TRUE(QFile::exists(r.ArqBackup()));
    EXPECT_TRUE(QFile::exists(m.TEF->TEFPayGo().ArqResp)) << "stays until confirmed";

    m.TEF->ImprimirTransacoesPendentes();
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
    gp.Respostas[QStringLiteral("CRT")] = Aprovada(QStringLiteral("111"), QStringLiteral("4000"));
    ASSERT_TRUE(m.TEF->CRT(V("40,00"), QStringLiteral("01")));
    gp.Respostas[QStringLiteral("CRT")] = {QStringLiteral("009-000 = 5"),
                                           QStringLiteral("030-000 = TRANSACAO NEGADA")};
    EXPECT_FALSE(m.TEF->CRT(V("60,00"), QStringLiteral("01")));
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmYesNo),
              QStringList{QStringLiteral(
                  "Gostaria de continuar a transação com outra(s) forma(s) de pagamento ?")});
    EXPECT_TRUE(m.Dono->Comandos.contains(QStringLiteral("opeCancelaCupom")));
    EXPECT_EQ(gp.Pedidos.last(), QStringLiteral("NCN 111"));
    EXPECT_TRUE(m.TEF->RespostasPendentes().isEmpty());
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
    const QStringList avisos = m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK);
    EXPECT_TRUE(avisos.contains(QStringLiteral("TRANSACAO NEGADA")));
    EXPECT_TRUE(avisos.contains(QStringLiteral(
        "Última Transação TEF foi cancelada\r\n\r\nRede: REDE\r\nNSU: 111\r\nValor: 40,00")));
}

TEST(TEFPayGo, GerenciadorInativoEAtivadoAutomaticamente) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    gp.Ativo = false;
    QStringList iniciados;
    DefineLancador([&](const QString& programa, const QStringList&, bool) {
        iniciados << programa;
        gp.Ativo = true;
        return ResultadoProcesso{true, 0, {}};
    });
    m.TEF->TEFPayGo().GPExeName = m.Pasta() + QStringLiteral("/gp");
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    DefineLancador({});
    EXPECT_EQ(iniciados, QStringList{m.Pasta() + QStringLiteral("/gp")});
    EXPECT_EQ(m.Dono->MensagensDe(TFisTEFDOperacaoMensagem::opmOK),
              QStringList{QStringLiteral(
                  "O Gerenciador Padrão não está ativo e será ativado automaticamente!")});
    EXPECT_EQ(gp.Pedidos, QStringList{QStringLiteral("ATV")});
    EXPECT_TRUE(m.TEF->Inicializado(TFisTEFDTipo::gpPayGo));
}

TEST(TEFPayGo, RelatorioComTextoDoOperadorFicaCincoSegundos) {
    RelogioAndando relogio;
    MundoTEF m;
    GPFalso gp(m);
    m.Dono->Estado = QLatin1Char('L');
    m.TEF->Inicializar(TFisTEFDTipo::gpPayGo);
    QStringList resp = Aprovada(QStringLiteral("222"), QString());
    resp << QStringLiteral("030-000 = RETIRE O RELATORIO");
    gp.Respostas[QStringLiteral("ADM")] = resp;
    QList<QDateTime> quando;
    auto exibe = m.TEF->OnExibeMsg;
    m.TEF->OnExibeMsg = [&](TFisTEFDOperacaoMensagem op, const QString& msg, int& r) {
        if (op == TFisTEFDOperacaoMensagem::opmExibirMsgOperador ||
            op == TFisTEFDOperacaoMensagem::opmRemoverMsgOperador)
            quando << Agora();
        exibe(op, msg, r);
    };
    EXPECT_TRUE(m.TEF->ADM());
    ASSERT_EQ(quando.size(), 2);
    EXPECT_GE(quando[0].secsTo(quando[1]), 5);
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
    backup.SetConteudo(Aprovada(QStringLiteral("333"), QStringLiteral("2500")) +
                       QStringList{QStringLiteral("000-000 = CRT"), QStringLiteral("999-999 = 0")});
    backup.GravarArquivo(m.Backup() + QStringLiteral("/TEF_PagGo_001.tef"), true);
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
    EXPECT_TRUE(m.ArquivosBackup().isEmpty());
}
