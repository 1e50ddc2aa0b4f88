// Timings of the back-office exchange on the demo databases enlarged to
// 20,000 products and 10,000 clients: the sale screen's product lookup (check,
// then refresh) by code and by barcode, the export of one 10-item sale, the
// manual stock job and the manual client job.
#include "BancosVelk.h"
#include "BenchBanco.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UModal.h"
#include "UMultiThreadNew.h"
#include "URelogio.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"
#include "VelkTeste.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace velk::teste;

namespace {

// 20,000 products (codes 1000..20999) with a barcode each, 10,000 clients.
const char* const MaisRetaguarda = R"(
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN
  WHILE (I < 21000) DO BEGIN
    INSERT INTO PRODUTO (CODIGO, REFERENCIA, DESCRICAO, CODIGOBARRA, REF, PVENDA, PRECOPROMOCAO,
      PCUSTO, DESATIVA, ENVIARBALANCA, SITTRIBUTARIA, ALIQ, CFOP_DENTROUF, CFOP_FORAUF, CSOSN, CST,
      NBM, CEST, CST_PISCONF_SAI, EST1, ESTMEDIO, EST_RESERVA, DATAATUALIZACAO)
    VALUES (:I, 'R' || :I, 'PRODUTO ' || :I, '789' || LPAD(:I, 10, '0'), 'UN', 10, 0, 5, 'NAO',
      'False', 'ICMS', '17', '5102', '6102', '102', '000', '2202.10.00', NULL, '01', 100, 100, 0,
      '2030-01-01 00:00:00');
    INSERT INTO BARRA (CODBARRA, CODPRO) VALUES ('789' || LPAD(:I, 10, '0'), :I);
    I = I + 1;
  END
  I = 1000;
  WHILE (I < 11000) DO BEGIN
    INSERT INTO CLIENTES (CODIGO, NOME, CPF, ENDERECO, NUM_END, BAIRRO, CIDADE, CODCIDADE, ESTADO,
      CEP, DESATIVAR, DATAATUALIZACAO) VALUES (:I, 'CLIENTE ' || :I, '52998224725', 'RUA A', 10,
      'CENTRO', 'UBERLANDIA', 3170206, 'MG', '38400123', 'NAO', '2026-01-01 10:00:00');
    I = I + 1;
  END
END^
SET TERM ; ^
)";

// One authorised sale of 10 items.
const char* const VendaDezItens = R"(
INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, COD_USU, COD_VEND,
  TOTAL_VEN, DESCONTO_VEN, CANCELADA_VEN, NFCE_NUM, NFCE_SERIE, CHAVE_NFCE, NFCE_CSTAT, NFCE_STATUS,
  NFCE_DATA_AUT, EXPORTADO_VELK, ARQ_XML) VALUES (1, CURRENT_DATE, CURRENT_TIMESTAMP, 1, 1, 1, 2, 1,
  100, 0, 0, 1, 1, 'CHAVE', 100, 'Autorizada', CURRENT_TIMESTAMP, 'N', '<nfeProc/>');
SET TERM ^ ;
EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN
  WHILE (I <= 10) DO BEGIN
    INSERT INTO ITENS_VENDA (COD_VEN, COD_PRO, ORDEM, COD_EMP, QUANT, VALOR, VALOR_CUSTO,
      PRODUTO_PROMOCAO, CANCELADO, VENDA_CANCELADA, COD_VEND, NOME_PRO_V) VALUES (1, :I, :I, 1, 1,
      10, 5, 'N', 0, 0, 1, 'PRODUTO');
    I = I + 1;
  END
END^
SET TERM ; ^
INSERT INTO VENDAS_FORMAS_PAGAMENTO (COD_VENDA, COD_FORMA, VALOR) VALUES (1, 1, 100);
)";

// The databases are declared before the modules that connect to them. Members are destroyed in
// reverse order, so the databases outlive their users.
struct Mundo {
    std::unique_ptr<BancoTerminalTeste> terminal;
    std::unique_ptr<BancoRetaguardaTeste> retaguarda;
    std::unique_ptr<TDMVELK> velk;
    std::unique_ptr<TDM> dm;

    // Builds the world in dependency order: both databases with their rows, then the two settings
    // files that name them, then the globals, and last the modules and their connections.
    Mundo() {
        terminal = std::make_unique<BancoTerminalTeste>(
            true, QStringList{PastaDados() + QStringLiteral("/terminal-colunas-da-partida.sql"),
                              PastaDados() + QStringLiteral("/terminal-colunas-da-sincronia.sql")});
        terminal->executaSql(QString::fromLatin1(VendaDezItens));
        OpcoesRetaguarda o;
        o.demo = true;
        retaguarda = std::make_unique<BancoRetaguardaTeste>(o);
        retaguarda->executaSql(QString::fromLatin1(MaisRetaguarda));
        QDir().mkpath(velk::RaizVelk() + QStringLiteral("/etc"));
        QFile ini(velk::RaizVelk() + QStringLiteral("/etc/velk.ini"));
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(QStringLiteral("[Banco]\nUsuario=%1\nSenha=%2\n")
                      .arg(UsuarioBancoTeste(), SenhaBancoTeste())
                      .toUtf8());
        ini.close();
        QFile conf(velk::PastaPrograma() + QStringLiteral("CONF.INI"));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // Both paths come from the databases just created, so this file can only be written after
        // them. Company and till are 1, as in the globals below and in the seeded sale.
        conf.write(QStringLiteral("[ConfiguracaoLocal]\nCaminhoBancoServer=127.0.0.1:%1\n"
                                  "CaminhoBancoVELK=%2\nEmpresa=1\nCaixa=1\n")
                       .arg(terminal->caminho(), retaguarda->endereco())
                       .toUtf8());
        conf.close();
        CodEmpresa = 1;
        CodCaixa = 1;
        velk = std::make_unique<TDMVELK>();
        dm = std::make_unique<TDM>();
        // All four connections point at the same terminal database. Only IBDatabase is opened
        // here; the other three are just given their address.
        for (TConexaoFirebird* c :
             {&dm->IBDatabase, &dm->IBServer, &dm->IBDataEstoque, &dm->IBDataClientes}) {
            c->Server = QStringLiteral("127.0.0.1");
            c->Database = terminal->caminho();
        }
        dm->IBDatabase.Connect();
        velk->ConexaoVELK();
        // Every modal dialog is accepted at once, since nobody is there to answer it and a waiting
        // window would hold up the run.
        velk::DefineTratadorModal([](QDialog& d) { d.accept(); });
    }
    // Releases the modules in the reverse of the order they were made, while both databases still
    // exist. The databases follow when the members are destroyed.
    ~Mundo() {
        dm.reset();
        velk.reset();
    }
};

std::unique_ptr<Mundo> mundo;

// Builds the world on first use and hands the same one to every later benchmark, so changes made
// by one are seen by the next. Benchmarks call it before their loop to keep the costly set-up out
// of the measured time.
Mundo& O() {
    if (!mundo)
        mundo = std::make_unique<Mundo>();
    return *mundo;
}

// Sorts the caller's samples in place and picks by index. With 400 samples the median is element
// 200 and the 99th percentile element 396; with 50 they are elements 25 and 49. Without samples no
// counter is set.
void Percentis(benchmark::State& state, std::vector<double>& us) {
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["mediana_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Check, then refresh (or import the first time), as the sale screen does.
void Consulta(benchmark::State& state, bool barras) {
    O();
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 20000, so codes jump around the table and none repeats within
        // 20,000 rounds: 1000, 8919, 16838, then 4757. The sequence restarts in each benchmark, so
        // the barcode run asks for the same products as the code run.
        const int codigo = 1000 + (i++ * 7919) % 20000;
        // Pads the code to ten digits exactly as the seeding script does: 1000 becomes
        // 7890000001000. Any other width would match no seeded barcode.
        const QString texto = barras ? QStringLiteral("789%1").arg(codigo, 10, 10, QLatin1Char('0'))
                                     : QString::number(codigo);
        QElapsedTimer t;
        t.start();
        // These globals are reset before each lookup so that nothing left by the previous product
        // carries over.
        DadosFiscaisCompletos = ProdutoAtivo = true;
        CamposFiscaisFaltantes.clear();
        if (VerificaDadosFiscaisProduto(texto))
            AtualizaProdutoVELK(texto, true);
        else
            ImportaProdutoVELK(texto);
        // Nanoseconds become microseconds. The samples are kept apart from the library's own
        // timing, which gives an average but no percentiles.
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    Percentis(state, us);
}

void ConsultaPorCodigo(benchmark::State& state) {
    Consulta(state, false);
}
void ConsultaPorBarras(benchmark::State& state) {
    Consulta(state, true);
}

void ExportaVendaDezItens(benchmark::State& state) {
    O();
    std::vector<double> us;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Every round works on the same seeded sale, and its mark is not reset in between.
        SincronizaVendas(1);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    Percentis(state, us);
}

// Waits until the job's flag is down and the thread list is empty; either alone is not enough.
// Events are processed meanwhile because work queued to this thread would otherwise never run. The
// short sleep keeps the loop from spinning and adds a few milliseconds at most to the result.
void Espera(const std::atomic<bool>& ocupado) {
    while (ocupado || ListaMultiThread.Count() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(2);
    }
}

void JobEstoqueManual(benchmark::State& state) {
    O();
    for (auto _ : state) {
        O().dm->AtualizaEstoque(2);
        // Waiting inside the loop makes the measured time cover the whole job, not just the call
        // that starts it.
        Espera(AtualizandoEstoque);
    }
}

void JobClientesManual(benchmark::State& state) {
    O();
    for (auto _ : state) {
        O().dm->AtualizaClientes(2);
        Espera(AtualizandoClientes);
    }
}

} // namespace

BENCHMARK(ConsultaPorCodigo)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(ConsultaPorBarras)->Iterations(400)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportaVendaDezItens)->Iterations(50)->Unit(benchmark::kMillisecond);
// Each manual job runs once, so its figure is a single measurement and not an average.
BENCHMARK(JobEstoqueManual)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(JobClientesManual)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // The callback lets the world be torn down before static destruction, where the global pointer
    // would otherwise release it. Resetting is harmless if no benchmark ever built it.
    return RodaBenchmarksComBanco(argc, argv, [] { mundo.reset(); });
}
