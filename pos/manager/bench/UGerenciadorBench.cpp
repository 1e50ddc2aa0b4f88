// Timings of the NFC-e manager: the list over a sales table of 200,000
// receipts (a day of "Todas", a number, "Canceladas"), and the accountant's
// package of a month of 3,000 receipts, and of 300 with their PDFs (copying
// and zipping; the mail is left out).
#include "BenchBanco.h"
#include "MundoGerenciador.h"
#include "UCaminhos.h"
#include "UDM.h"
#include "UECF.h"
#include "UModal.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <benchmark/benchmark.h>
#include <memory>

using teste::MundoGerenciador;

namespace {

struct Mundo {
    std::unique_ptr<MundoGerenciador> m;
    std::unique_ptr<TFrmGerenciador> f;
    QByteArray modelo; // an authorised receipt's XML
    QString chaveModelo;
};
std::unique_ptr<Mundo> mundo;

// `quantos` receipts of series `serie`, `porDia` a day, the last day on `fim`.
void Lanca(MundoGerenciador& m, int primeiroCodigo, int quantos, int porDia, int serie,
           const QDate& fim) {
    const QDate inicio = fim.addDays(-(quantos - 1) / porDia);
    m.sql(QStringLiteral(
              "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE d DATE; BEGIN "
              "WHILE (i < %1) DO BEGIN d = DATEADD(DAY, i / %2, DATE '%3'); "
              "INSERT INTO VENDAS (COD_VEN, DATA_VEN, DATA_HORA_VEN, COD_EMP, COD_CAI, COD_CLI, "
              "COD_USU, COD_TPV, TOTAL_VEN, CANCELADA_VEN, R04_NOME_CLIENTE, NFCE_NUM, NFCE_SERIE, "
              "CHAVE_NFCE, NFCE_PROTOCOLO, NFCE_CANCELADA, OFFLINE, NFCE_STATUS, NFCE_CSTAT, "
              "NFCE_DATA_AUT) VALUES (%4 + :i, :d, :d, 1, 1, 1, 2, 1, 10, 0, 'CLIENTE ' || "
              "MOD(:i, 5000), :i + 1, %5, LPAD(:i + 1, 44, '3'), IIF(MOD(:i, 100) = 0, NULL, "
              "'131250000000001'), IIF(MOD(:i, 50) = 1, 'S', 'N'), IIF(MOD(:i, 100) = 0, 1, 0), "
              "IIF(MOD(:i, 50) = 1, 'Cancelada', 'Autorizada'), IIF(MOD(:i, 50) = 1, 101, 100), "
              "IIF(MOD(:i, 100) = 0, NULL, CAST(:d AS TIMESTAMP) + 0.4)); i = i + 1; END END^\n"
              "SET TERM ; ^\n")
              .arg(quantos)
              .arg(porDia)
              .arg(inicio.toString(QStringLiteral("yyyy-MM-dd")))
              .arg(primeiroCodigo)
              .arg(serie));
}

Mundo& Prepara() {
    if (mundo)
        return *mundo;
    mundo = std::make_unique<Mundo>();
    mundo->m = std::make_unique<MundoGerenciador>();
    MundoGerenciador& m = *mundo->m;
    const int venda = m.emissao().VendaPadrao();
    EmiteNFCe(venda, false);
    mundo->modelo = m.emissao().coluna(venda, QStringLiteral("ARQ_XML")).toByteArray();
    mundo->chaveModelo =
        m.emissao().coluna(venda, QStringLiteral("CHAVE_NFCE")).toString().trimmed();
    m.sql(QStringLiteral("DELETE FROM VENDAS WHERE COD_VEN = %1;").arg(venda));
    Lanca(m, 1000000, 200000, 1000, 1, QDate(2025, 3, 14));
    // Packages of 03/2024: 3,000 receipts of series 2, 300 of series 3.
    Lanca(m, 2000000, 3000, 100, 2, QDate(2024, 3, 30));
    Lanca(m, 3000000, 300, 10, 3, QDate(2024, 3, 30));
    mundo->f = m.Abre();
    return *mundo;
}

// The receipt files of a series' month, made from the model receipt under each key.
void GravaArquivos(Mundo& w, int serie) {
    SerieNFCe = serie;
    w.f->ui.Image2->click();
    w.f->ui.rb_aut->setChecked(true);
    w.f->ui.EdtDataIni->setText(QStringLiteral("01/03/2024"));
    w.f->ui.EdtDataFin->setText(QStringLiteral("31/03/2024"));
    w.f->BtnOkClick();
    for (const TLinhaNFce& l : w.f->QNFce.Linhas()) {
        const QString chave = l.CHAVE_NFCE.trimmed();
        QFile f(TFrmGerenciador::ArquivoNFe(l.NFCE_DATA_AUT, chave));
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(QByteArray(w.modelo).replace(w.chaveModelo.toLatin1(), chave.toLatin1()));
    }
}

void Lista(benchmark::State& state) {
    Mundo& w = Prepara();
    SerieNFCe = 1;
    TFrmGerenciador& f = *w.f;
    switch (state.range(0)) {
    case 0: // a day of "Todas"
        f.ui.Image2->click();
        break;
    case 1: // a number
        f.ui.Image2->click();
        f.ui.txt_busca->setText(QStringLiteral("150000"));
        break;
    case 2:
        f.ui.Image3->click();
        break;
    }
    for (auto _ : state)
        f.BtnOkClick();
    state.counters["linhas"] = f.QNFce.rowCount();
}
BENCHMARK(Lista)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

void Pacote(benchmark::State& state) {
    Mundo& w = Prepara();
    const bool pdf = state.range(0) == 1;
    const int serie = pdf ? 3 : 2;
    GravaArquivos(w, serie);
    w.f->ui.chk_gera_pdf->setChecked(pdf);
    w.f->ui.chk_renew->setChecked(true);
    w.f->ui.dtp_mes->setDate(QDate(2024, 3, 1));
    // The destination box is cancelled: the package is made, not mailed.
    velk::DefineTratadorModal([](QDialog& d) { d.reject(); });
    for (auto _ : state)
        w.f->cmd_enviar_xml_contClick();
    velk::DefineTratadorModal({});
    state.counters["notas"] = w.f->QNFce.rowCount();
    const QString zip =
        velk::PastaPrograma() +
        QStringLiteral("XMLs/11222333000181/XML_MERCADO_BONFCe_CX1-01-03-2024_31-03-2024.zip");
    state.counters["bytes_zip"] = static_cast<double>(QFileInfo(zip).size());
}
BENCHMARK(Pacote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The demo terminal is built from this build tree's upgrade program.
    if (qgetenv("VELK_BUILD_DIR").isEmpty())
        qputenv("VELK_BUILD_DIR", VELK_BENCH_BUILD);
    return velk::teste::RodaBenchmarksComBanco(argc, argv, [] { mundo.reset(); });
}
