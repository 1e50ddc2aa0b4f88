// Time to write and to read an NFC-e of the point of sale, by number of items,
// with and without the tax-reform groups.
#include "UNFeXmlReader.h"
#include "UNFeXmlWriter.h"

#include <benchmark/benchmark.h>

using namespace velk;

namespace {

// Fills a fixed NFC-e model in memory and times building its XML tree, building it plus
// serializing it to bytes, and parsing those bytes back. Each benchmark takes its model from NFCe
// and prepares it before the timed loop, so filling it is not measured. The first benchmark
// argument is the item count, which also feeds the items-per-second rate. The amounts pass through
// a helper that dereferences the parse result unchecked, so it may only be given text that parses.
Currency Valor(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// A simplified-regime cash and card receipt with `itens` items of 5.50; with
// `reforma` every item carries IS and IBSCBS as the sale fills them, and the
// document their totals.
TNFe NFCe(int itens, bool reforma = false) {
    TNFe nfe;
    nfe.infNFe.Versao = 4.0;
    TIde& ide = nfe.Ide;
    ide.cUF = 35;
    ide.cNF = 12345678;
    ide.natOp = QStringLiteral("VENDA AO CONSUMIDOR");
    ide.modelo = 65;
    ide.serie = 1;
    ide.nNF = 1001;
    // A constant date and time keep the document the same from run to run, so timings and sizes
    // stay comparable.
    ide.dEmi = DataHoraParaDias(QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    ide.tpNF = tnSaida;
    ide.cMunFG = 3550308;
    ide.tpImp = tiNFCe;
    ide.indFinal = cfConsumidorFinal;
    ide.indPres = pcPresencial;
    ide.verProc = QStringLiteral("VELK NFCe 1.2.7");

    TEmit& emitente = nfe.Emit;
    emitente.CNPJCPF = QStringLiteral("11222333000181");
    emitente.xNome = QStringLiteral("MERCADINHO BOM PRECO LTDA");
    emitente.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    emitente.EnderEmit.nro = QStringLiteral("100");
    emitente.EnderEmit.xBairro = QStringLiteral("CENTRO");
    emitente.EnderEmit.cMun = 3550308;
    emitente.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    emitente.EnderEmit.UF = QStringLiteral("SP");
    emitente.EnderEmit.CEP = 1001000;
    emitente.IE = QStringLiteral("110042490114");
    emitente.CRT = crtSimplesNacional;

    for (int i = 1; i <= itens; ++i) {
        TDetCollectionItem& item = nfe.Det.New();
        TProd& prod = item.Prod;
        prod.nItem = i;
        prod.cProd = QString::number(i);
        prod.cEAN = QStringLiteral("SEM GTIN");
        prod.cEANTrib = QStringLiteral("SEM GTIN");
        // The apostrophe and the ampersand are deliberate input: an ampersand must be escaped in
        // XML text, so every item exercises escaping.
        prod.xProd = QStringLiteral("BISCOITO D'AGUA & SAL 200G");
        prod.NCM = QStringLiteral("19053100");
        prod.CFOP = QStringLiteral("5102");
        prod.uCom = QStringLiteral("UN");
        prod.qCom = Valor("1");
        prod.vUnCom = 5.5;
        prod.vProd = Valor("5.5");
        prod.uTrib = QStringLiteral("UN");
        prod.qTrib = Valor("1");
        prod.vUnTrib = 5.5;
        item.Imposto.vTotTrib = Valor("0.75");
        item.Imposto.ICMS.CSOSN = csosn102;
        item.Imposto.PIS.CST = pis49;
        item.Imposto.COFINS.CST = cof49;
        if (reforma) {
            // The values are matched to the members by position, so their order must follow the
            // declaration. The amounts agree: 2% of 5.5 is 0.11.
            item.Imposto.ISel = {QStringLiteral("000"),
                                 QStringLiteral("000001"),
                                 5.5,
                                 2,
                                 0,
                                 QStringLiteral("UN"),
                                 1,
                                 0.11};
            TIBSCBS& g = item.Imposto.IBSCBS;
            g.CST = cst000;
            g.cClassTrib = QStringLiteral("000001");
            g.gIBSCBS.vBC = 5.5;
            // The item taxes are rounded to cents: 0.1% of 5.5 is 0.0055, entered as 0.01, and
            // 0.9% is 0.0495, entered as 0.05.
            g.gIBSCBS.gIBSUF.pIBSUF = 0.1;
            g.gIBSCBS.gIBSUF.vIBSUF = 0.01;
            g.gIBSCBS.vIBS = 0.01;
            g.gIBSCBS.gCBS.pCBS = 0.9;
            g.gIBSCBS.gCBS.vCBS = 0.05;
        }
    }
    if (reforma) {
        // The totals multiply the rounded item values rather than applying the rates to the total
        // base: 10 items give 0.10 of IBS, where 0.1% of 55 would be 0.055.
        nfe.Total.ISTot.vIS = 0.11 * itens;
        TIBSCBSTot& t = nfe.Total.IBSCBSTot;
        t.vBCIBSCBS = 5.5 * itens;
        t.gIBS.gIBSUFTot.vIBSUF = 0.01 * itens;
        t.gIBS.vIBS = 0.01 * itens;
        t.gCBS.vCBS = 0.05 * itens;
        nfe.Total.vNFTot = 5.5 * itens;
    }
    const Currency total = Valor("5.5").MultiplicaInteiro(itens);
    nfe.Total.ICMSTot.vProd = total;
    nfe.Total.ICMSTot.vNF = total;
    nfe.Transp.modFrete = mfSemFrete;
    TpagCollectionItem& dinheiro = nfe.pag.New();
    dinheiro.tPag = fpDinheiro;
    dinheiro.vPag = Valor("5");
    TpagCollectionItem& cartao = nfe.pag.New();
    cartao.tPag = fpCartaoDebito;
    // The card pays what the 5.00 in cash leaves, so both payments add up to vNF: 0.50 for one
    // item, 545.00 for 100. This needs at least one item, since zero would make it negative.
    cartao.vPag = total - Valor("5");
    cartao.tpIntegra = tiPagNaoIntegrado;
    cartao.tBand = bcMasterCard;
    nfe.infRespTec.CNPJ = QStringLiteral("11444777000161");
    nfe.infRespTec.xContato = QStringLiteral("SUPORTE VELK");
    nfe.infRespTec.email = QStringLiteral("suporte@velk.com.br");
    nfe.infRespTec.fone = QStringLiteral("1130000000");
    // Fixed text, not derived from the fields above; changing the number or the date there does
    // not change it.
    nfe.infNFeSupl.qrCode = QStringLiteral(
        "https://www.nfce.fazenda.sp.gov.br/qrcode?p=35240511222333000181650010000010011123456780"
        "|2|1|1|0123456789ABCDEF0123456789ABCDEF01234567");
    nfe.infNFeSupl.urlChave = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/consulta");
    return nfe;
}

// The tree alone, as GerarXml builds it.
void BM_GerarXmlNFCe(benchmark::State& state) {
    TNFe nfe = NFCe(static_cast<int>(state.range(0)));
    TNFeXmlWriter writer(nfe);
    writer.TimeZoneConf.ModoDeteccao = tzPCN;
    // One writer serves all iterations, so its construction stays out of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(writer.GerarXml());
    // Counting items rather than documents makes the sizes comparable: a steady rate from 10 to
    // 100 items means the time grows linearly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GerarXmlNFCe)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The tree and the text the note keeps.
void BM_EscreverNFCe(benchmark::State& state) {
    TNFe nfe = NFCe(static_cast<int>(state.range(0)));
    TNFeXmlWriter writer(nfe);
    writer.TimeZoneConf.ModoDeteccao = tzPCN;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Must come before Document().Xml(), which serializes the tree built here; both steps are
        // timed.
        writer.GerarXml();
        const QByteArray xml = writer.Document().Xml();
        bytes = static_cast<std::size_t>(xml.size());
        benchmark::DoNotOptimize(xml.constData());
    }
    // A plain counter, not a rate: it reports the size of the last document, and every iteration
    // writes the same model.
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EscreverNFCe)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Writing the text the note keeps, and reading it into a fresh model, by number
// of items; the second argument 1 adds the tax-reform groups.
void BM_EscreverNFCeReforma(benchmark::State& state) {
    TNFe nfe = NFCe(static_cast<int>(state.range(0)), state.range(1) != 0);
    TNFeXmlWriter writer(nfe);
    writer.TimeZoneConf.ModoDeteccao = tzPCN;
    for (auto _ : state) {
        writer.GerarXml();
        const QByteArray xml = writer.Document().Xml();
        benchmark::DoNotOptimize(xml.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Runs the four combinations 10/0, 10/1, 100/0 and 100/1; comparing the pairs of equal size shows
// what the extra groups cost.
BENCHMARK(BM_EscreverNFCeReforma)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_LerNFCeReforma(benchmark::State& state) {
    TNFe nfe = NFCe(static_cast<int>(state.range(0)), state.range(1) != 0);
    TNFeXmlWriter writer(nfe);
    writer.TimeZoneConf.ModoDeteccao = tzPCN;
    // The input is written once before the loop, so only reading is timed.
    writer.GerarXml();
    const QByteArray xml = writer.Document().Xml();
    for (auto _ : state) {
        // A new model per iteration keeps one reading from adding to the last; its construction
        // and destruction count in the time. It is declared before the reader, which holds its
        // address, and so outlives it.
        TNFe lido;
        TNFeXmlReader leitor(&lido);
        leitor.SetArquivo(xml);
        benchmark::DoNotOptimize(leitor.LerXml());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LerNFCeReforma)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it has to stay outside the anonymous namespace.
BENCHMARK_MAIN();
