// Timings of rebuilding sales from 2,000 receipt files made by our own writer
// (the option "Atualizar NFC-e(s) existente(s)" off on an empty sales table,
// on over the sales already there), and of the batch consultation of 500
// pending receipts answered "authorised" by the fake authority.
#include "BenchBanco.h"
#include "MundoGerenciador.h"
#include "UDM.h"
#include "UECF.h"
#include "UFisChaveAcesso.h"
#include "UImportaXMLDados.h"
#include "UModal.h"
#include "URelogio.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using teste::MundoGerenciador;

namespace {

// Members are destroyed in reverse order, so the temporary folder and its files go before the
// database world.
struct Mundo {
    std::unique_ptr<MundoGerenciador> m;
    QByteArray modelo; // an authorised receipt's file
    QString chaveModelo;
    int numeroModelo = 0;
    QTemporaryDir pasta; // the files to rebuild from
};
// Shared by the benchmarks and built by the first Prepara call; the callback in main releases it.
std::unique_ptr<Mundo> mundo;

// The model's key with another number (and its check digit).
QString ChaveDoNumero(const QString& modelo, int numero) {
    // Keeps the first 43 of the key's 44 digits and overwrites the nine from index 25 with the
    // padded number, so 12 becomes 000000012. The last digit is computed again because it depends
    // on the ones before it.
    QString chave = modelo.left(43);
    chave.replace(25, 9, QStringLiteral("%1").arg(numero, 9, 10, QChar(u'0')));
    int dv = 0;
    velk::CalcularDigitoChave(chave, dv);
    return chave + QString::number(dv);
}

// Swaps the key wherever it occurs, and the number inside its nNF element. All other bytes stay
// those of the model. The replacement works on a copy because replace() changes the array in
// place.
QByteArray ArquivoDoNumero(const Mundo& w, int numero, QString* chave = nullptr) {
    const QString nova = ChaveDoNumero(w.chaveModelo, numero);
    if (chave)
        *chave = nova;
    return QByteArray(w.modelo)
        .replace(w.chaveModelo.toLatin1(), nova.toLatin1())
        .replace(QByteArrayLiteral("<nNF>") + QByteArray::number(w.numeroModelo) + "</nNF>",
                 QByteArrayLiteral("<nNF>") + QByteArray::number(numero) + "</nNF>");
}

// Items and payments go first, so no row is left pointing at a sale already deleted.
void LimpaVendas(MundoGerenciador& m) {
    m.sql(QStringLiteral("DELETE FROM ITENS_VENDA; DELETE FROM VENDAS_FORMAS_PAGAMENTO; "
                         "DELETE FROM VENDAS;"));
}

Mundo& Prepara() {
    if (mundo)
        return *mundo;
    mundo = std::make_unique<Mundo>();
    mundo->m = std::make_unique<MundoGerenciador>();
    MundoGerenciador& m = *mundo->m;
    const int venda = m.emissao().VendaPadrao();
    EmiteNFCe(venda, false);
    EmissaoSilenciosa = false;
    mundo->chaveModelo =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    mundo->numeroModelo = m.emissao().coluna(venda, QStringLiteral("NFCE_NUM")).toInt();
    DM->ConfiguraNFCe();
    // The file's path depends on the authorisation date and the key, both read from the sale's
    // row. That is why the rows are deleted only after the model has been loaded.
    QFile f(TFrmGerenciador::ArquivoNFe(
        m.emissao().coluna(venda, QStringLiteral("NFCE_DATA_AUT")).toDateTime(),
        mundo->chaveModelo));
    f.open(QIODevice::ReadOnly);
    mundo->modelo = f.readAll();
    LimpaVendas(m);
    // Writes the files 1.xml to 2000.xml, each holding the receipt number it is named after.
    for (int n = 1; n <= 2000; ++n) {
        QFile a(mundo->pasta.path() + QStringLiteral("/%1.xml").arg(n));
        a.open(QIODevice::WriteOnly);
        a.write(ArquivoDoNumero(*mundo, n));
    }
    return *mundo;
}

TDestinoImportacao Destino(bool atualiza) {
    TDestinoImportacao d;
    d.CodEmpresa = CodEmpresa;
    d.CodCaixa = CodCaixa;
    d.Serie = SerieNFCe;
    d.CNPJ = CNPJEmitente;
    d.AtualizaExistente = atualiza;
    return d;
}

void Importa(benchmark::State& state) {
    Mundo& w = Prepara();
    const bool atualiza = state.range(0) == 1;
    const QSqlDatabase db = DM->IBDatabase.Banco();
    int importados = 0;
    // Runs before the timed loop starts, so this first import is not measured.
    if (atualiza) // the sales are there already
        for (int n = 1; n <= 2000; ++n)
            ImportaArquivoNFCe(DM->NFCe, db, w.pasta.path() + QStringLiteral("/%1.xml").arg(n),
                               Destino(false));
    for (auto _ : state) {
        // Without this, the second iteration would find the sales inserted by the first. The
        // deletion is kept out of the measured time.
        if (!atualiza) {
            state.PauseTiming();
            LimpaVendas(*w.m);
            state.ResumeTiming();
        }
        // Reset on each pass, so the counter shows the last iteration and not the sum of them.
        importados = 0;
        for (int n = 1; n <= 2000; ++n)
            importados +=
                ImportaArquivoNFCe(DM->NFCe, db, w.pasta.path() + QStringLiteral("/%1.xml").arg(n),
                                   Destino(atualiza))
                    .Importada;
    }
    state.counters["importados"] = importados;
    // Leaves the table empty for whichever benchmark runs next.
    LimpaVendas(*w.m);
}
BENCHMARK(Importa)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void ConsultaPendentes(benchmark::State& state) {
    Mundo& w = Prepara();
    MundoGerenciador& m = *w.m;
    LimpaVendas(m);
    // 500 pending receipts, each with its file in the receipt folder of its date.
    const int primeira = 5001;
    // The numbers 5001 to 5500 lie outside the 1 to 2000 used for the import files.
    for (int n = primeira; n < primeira + 500; ++n) {
        QString chave;
        const QByteArray xml = ArquivoDoNumero(w, n, &chave);
        teste::NotaTeste nota;
        nota.numero = n;
        nota.chave = chave;
        nota.offline = 1;
        nota.protocolo.clear();
        nota.status = QStringLiteral("Não enviada");
        nota.cstat = 0;
        nota.dataAut = QDateTime();
        m.Nota(nota);
        // A pending receipt has no authorisation date yet, so its file is looked up by the sale's
        // date.
        QFile a(TFrmGerenciador::ArquivoNFe(nota.dataVen.startOfDay(), chave));
        a.open(QIODevice::WriteOnly);
        a.write(xml);
    }
    m.sefaz().define(velk::teste::ServicoSefaz::ConsultaProtocolo,
                     velk::teste::CenarioSefaz::Codigo(100));
    InutilizarNFCeAuto = true;
    auto f = m.Abre();
    // Accepts each dialog by code, as nobody is there to answer it and a waiting one would halt
    // the run.
    velk::DefineTratadorModal([](QDialog& d) { d.accept(); });
    int autorizadas = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous iteration may have settled the receipts, so all are made pending again and
        // the window is clicked before the clock resumes.
        m.sql(QStringLiteral("UPDATE VENDAS SET OFFLINE = 1, NFCE_STATUS = 'Não enviada';"));
        f->ui.Image11->click();
        state.ResumeTiming();
        f->cmd_consultar_pendentesClick();
        state.PauseTiming();
        // The table holds only the 500 receipts inserted above, so a count of 500 means that none
        // was left pending.
        autorizadas =
            m.valor(QStringLiteral("SELECT COUNT(*) FROM VENDAS WHERE OFFLINE = 0")).toInt();
        state.ResumeTiming();
    }
    velk::DefineTratadorModal({});
    InutilizarNFCeAuto = false;
    state.counters["autorizadas"] = autorizadas;
}
// The iteration count is fixed, so the library does not repeat this slow body to reach a minimum
// time.
BENCHMARK(ConsultaPendentes)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { mundo.reset(); });
}
