// Time of storing the authorised XML of a 100-item receipt in its sale, which
// the closing of a sale runs before the cashier can go on.
#include "BancosVelk.h"
#include "BenchPartida.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "URestruturaBanco.h"
#include "VelkTeste.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace velk::teste;

namespace {

// The test receipt with its one item repeated to `itens` items.
QByteArray Recibo(int itens) {
    QFile arquivo(PastaDados() + QStringLiteral("/nfce.xml"));
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    QByteArray nfce = arquivo.readAll();
    const QByteArray abertura = QByteArrayLiteral("<det nItem=\"1\">");
    const qsizetype inicio = nfce.indexOf(abertura);
    const qsizetype fim = nfce.indexOf(QByteArrayLiteral("</det>"), inicio) + 6;
    const QByteArray corpo = nfce.mid(inicio + abertura.size(), fim - inicio - abertura.size());
    QByteArray dets;
    for (int i = 1; i <= itens; ++i)
        dets += QByteArrayLiteral("<det nItem=\"") + QByteArray::number(i) + "\">" + corpo;
    return nfce.replace(inicio, fim - inicio, dets);
}

void GravaXMLBancoCemItens(benchmark::State& state) {
    BancoTerminalTeste terminal(true);
    OpcoesRetaguarda opcoes;
    opcoes.demo = true;
    BancoRetaguardaTeste retaguarda(opcoes);
    Configura(terminal.caminho(), retaguarda.endereco());
    if (AtualizaBancoTerminal() != 1271) {
        state.SkipWithError("banco não atualizado");
        return;
    }
    terminal.executaSql(QStringLiteral("INSERT INTO VENDAS (COD_VEN, COD_EMP, COD_CAI, DATA_VEN) "
                                       "VALUES (1, 1, 1, CURRENT_DATE);\n"));
    const QByteArray xml = Recibo(100);
    if (xml.isEmpty()) {
        state.SkipWithError("nfce.xml não encontrado");
        return;
    }
    TDMVELK dmvelk;
    TDM dm;
    dm.IBDatabase.Database = terminal.caminho();
    dm.IBDatabase.Connect();
    for (auto _ : state)
        dm.GravaXMLBanco(1, xml);
    state.counters["bytes"] = static_cast<double>(xml.size());
    dm.IBDatabase.Disconnect();
}
BENCHMARK(GravaXMLBancoCemItens)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
