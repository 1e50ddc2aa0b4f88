// The component's own time in a card payment of 30 dialogue steps on the fake
// client library, the flushed backup copy included.
#include "DonoTEFFalso.h"
#include "UFisTEFD.h"
#include "UFisTEFDCliSiTef.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velk;

namespace {

// Times one card payment end to end on a scripted fake client library. Roteiro builds the script
// as key=value lines. The benchmark writes them to a temporary file, names that file in an
// environment variable, and initialises the component once. It then repeats the payment, clearing
// the pending responses and the owner's records each time, so that every pass starts from the same
// state.
QStringList Roteiro() {
    QStringList r{QStringLiteral("configura=0"), QStringLiteral("repete=1")};
    for (int i = 0; i < 4; ++i) {
        r << QStringLiteral("passo=10000|1|0|0|0|AGUARDE %1").arg(i)
          << QStringLiteral("passo=10000|2|0|0|0|PROCESSANDO %1").arg(i)
          << QStringLiteral("passo=10000|11|0|0|0|") << QStringLiteral("passo=10000|12|0|0|0|");
    }
    r << QStringLiteral("passo=10000|4|0|0|0|Forma")
      << QStringLiteral("passo=10000|21|0|0|0|1:A vista;2:Parcelado")
      << QStringLiteral("passo=10000|20|0|0|0|Confirma?");
    const char* campos[] = {"100|020300",
                            "101|CREDITO",
                            "105|1003101530",
                            "121|VIA CLIENTE\\nLINHA 2\\nLINHA 3",
                            "122|VIA LOJA\\nLINHA 2\\nLINHA 3",
                            "134|123456",
                            "135|AUT001",
                            "2021|4111111111111111",
                            "950|11222333000181"};
    // Each entry becomes one step of command 0: "134|123456" gives "passo=10000|0|134|0|0|123456".
    // The double backslash in the receipt texts keeps a literal \n inside the value, because a
    // real line break would split the script line.
    for (const char* c : campos) {
        const QString campo = QString::fromLatin1(c);
        r << QStringLiteral("passo=10000|0|") + campo.section(QLatin1Char('|'), 0, 0) +
                 QStringLiteral("|0|0|") + campo.section(QLatin1Char('|'), 1);
    }
    r << QStringLiteral("passo=10000|13|0|0|0|") << QStringLiteral("passo=0|0|0|0|0|");
    return r;
}

void BM_CRTCliSiTef30Passos(benchmark::State& state) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("roteiro.txt")));
    const QStringList roteiro = Roteiro();
    // Two settings plus 30 steps (16 in the loop, 3 questions, 9 fields, 2 closing) make 32 lines;
    // changing the script without this count skips the benchmark.
    if (roteiro.size() != 32 || !f.open(QIODevice::WriteOnly)) {
        state.SkipWithError("roteiro");
        return;
    }
    f.write(roteiro.join(QLatin1Char('\n')).toLatin1());
    f.close();
    qputenv("VELK_CLISITEF_ROTEIRO", QFile::encodeName(f.fileName()));
    // A value inherited from the caller's environment must not reach the run.
    qunsetenv("VELK_CLISITEF_REGISTRO");
    TFisTEFD tef;
    tef.SetPathBackup(dir.filePath(QStringLiteral("TEFBck")));
    tef.TEFCliSiTef().SetPathDLL(QStringLiteral(VELK_CLISITEF_FALSA_DIR "/completa"));
    tef.TEFCliSiTef().DocumentoFiscal = QStringLiteral("1");
    tef.SetAutoFinalizarCupom(false);
    teste::TDonoTEFFalso dono(tef);
    dono.ItemMenu = 1;
    dono.RespostasSimNao = {};
    dono.Estado = QLatin1Char('L');
    tef.Inicializar(TFisTEFDTipo::gpCliSiTef);
    dono.Estado = QLatin1Char('V');
    dono.SubTotal = Currency::DeInteiro(1000000);
    for (auto _ : state) {
        if (!tef.CRT(Currency::DeInteiro(10), QStringLiteral("03")))
            state.SkipWithError("CRT recusado");
        // This cleanup is inside the timed loop, so its cost is part of the reported figure.
        tef.ApagarRespostasPendentes();
        dono.Mensagens.clear();
        dono.Menus.clear();
    }
}
BENCHMARK(BM_CRTCliSiTef30Passos)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
