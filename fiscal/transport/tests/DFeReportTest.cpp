// The report base: settings with their limits, the PDF folder and name rules,
// number formats, the DANFE text rules and the default print operations.
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "UCaminhos.h"
#include "UFisDFeDANFeReport.h"
#include "UFisDFeException.h"
#include "UFisNFe.h"
#include "UFisNFeComponente.h"
#include "UFisNFeNotasFiscais.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// A DANFE report that implements nothing: the base's defaults are tested.
class RelatorioBase : public TFisDFeDANFeReport {
public:
    using TFisDFeDANFeReport::TFisDFeDANFeReport;
    // The call is counted before it can throw, so a failed print counts too. Cancelada must
    // already be set on entry, so tests may reach this override only through
    // ImprimirDANFECancelado; a direct call would fail the expectation.
    void ImprimirDANFE(const TNFe*) override {
        ++impressoes;
        EXPECT_TRUE(Cancelada);
        if (falhar)
            throw EFisNFeException(QStringLiteral("impressora desligada"));
    }
    int impressoes = 0;
    bool falhar = false;
};

} // namespace

// The first half reads a fresh report, so the default checks must stay ahead of the first setter.
TEST(DFeReport, ValoresPadraoELimites) {
    TFisDFeReport r;
    EXPECT_EQ(r.NumCopias(), 1);
    EXPECT_TRUE(r.MostraPreview());
    EXPECT_FALSE(r.MostraSetup());
    EXPECT_TRUE(r.MostraStatus());
    EXPECT_EQ(r.Sistema(), QStringLiteral("Emitido por VELK NFCe"));
    EXPECT_EQ(r.MargemInferior(), 8);
    EXPECT_EQ(r.MargemSuperior(), 8);
    EXPECT_EQ(r.MargemEsquerda(), 6);
    // This is an exact comparison of doubles. It holds while the getter gives back the same double
    // as the literal 5.1, and would fail for a value that had passed through a float.
    EXPECT_EQ(r.MargemDireita(), 5.1);
    EXPECT_EQ(r.NovaEscala(), 96);
    EXPECT_TRUE(r.ExpandeLogoMarcaConfig().Esticar);
    EXPECT_FALSE(r.ExpandeLogoMarcaConfig().Dimensionar);
    EXPECT_EQ(r.IndexImpressaoIndividual(), 0);
    EXPECT_EQ(r.IndexImpressaoEventosIndividual(), 0);
    EXPECT_EQ(r.CasasDecimais().Formato(), tdetInteger);
    EXPECT_EQ(r.CasasDecimais().MaskqCom(), QStringLiteral(",0.00"));

    r.SetNumCopias(3);
    // An invalid number of copies is ignored, not limited: the 3 set before stays.
    r.SetNumCopias(-1);
    EXPECT_EQ(r.NumCopias(), 3);
    // Places limited to their ranges.
    const struct {
        // Each row feeds one value to all three setters. qCom and Aliquota stop at 4 places and
        // vUnCom at 10, so 12 becomes 4, 10 and 4. Unlike the copies, a negative value is not
        // ignored but becomes 0.
        int valor, qCom, vUnCom, aliquota;
    } casas[] = {{7, 4, 7, 4}, {12, 4, 10, 4}, {-1, 0, 0, 0}, {3, 3, 3, 3}};
    for (const auto& c : casas) {
        r.CasasDecimais().SetqCom(c.valor);
        r.CasasDecimais().SetvUnCom(c.valor);
        r.CasasDecimais().SetAliquota(c.valor);
        EXPECT_EQ(r.CasasDecimais().qCom(), c.qCom) << c.valor;
        EXPECT_EQ(r.CasasDecimais().vUnCom(), c.vUnCom) << c.valor;
        EXPECT_EQ(r.CasasDecimais().Aliquota(), c.aliquota) << c.valor;
    }
}

TEST(DFeReport, PastaENomeDoPdf) {
    TFisDFeReport r;
    EXPECT_EQ(r.PathPDF(), PastaPrograma() + QStringLiteral("pdf/"));
    // Outer spaces are trimmed and the closing slash is added. The empty path set next is ignored,
    // so the folder stays.
    r.SetPathPDF(QStringLiteral("  /srv/pdf/loja  "));
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/pdf/loja/"));
    r.SetPathPDF(QString());
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/pdf/loja/"));
    // A path that ends in a PDF file name is split: the folder goes to PathPDF and the file name
    // to NomeDocumento.
    r.SetPathPDF(QStringLiteral("/srv/outra/recibo.pdf"));
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/outra/"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("recibo.pdf"));
    // The extension is added only when missing. The check ignores case, so nota.PDF below keeps
    // its own spelling, and the folder given with that name replaces PathPDF.
    r.SetNomeDocumento(QStringLiteral("segunda via"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("segunda via.pdf"));
    r.SetNomeDocumento(QStringLiteral("/srv/terceira/nota.PDF"));
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("nota.PDF"));
    EXPECT_EQ(r.PathPDF(), QStringLiteral("/srv/terceira/"));
    r.SetNomeDocumento(QString());
    EXPECT_EQ(r.NomeDocumento(), QStringLiteral("nota.PDF"));
    // A Windows folder of the settings lives under VELK_ROOT.
    r.SetPathPDF(QStringLiteral("C:\\VELKFRENTE\\PDF\\11222333000181"));
    // The drive letter becomes a lower-case folder, the backslashes become slashes and the closing
    // slash is added, while the case of the other folders is kept.
    EXPECT_EQ(r.PathPDF(), RaizVelk() + QStringLiteral("/c/VELKFRENTE/PDF/11222333000181/"));
    // Dots and slashes are dropped, so a name built from this text cannot climb out of its folder.
    EXPECT_EQ(SomenteLetrasEDigitos(QStringLiteral("NFe../../3524x")), QStringLiteral("NFe3524x"));
}

TEST(DFeReport, FormatosDeNumero) {
    TFisDFeReport r;
    struct Caso {
        double valor;
        bool forcar;
        // The text in unitario is expected from both FormatarValorUnitario and FormatarAliquota,
        // which take no forcar.
        QString quantidade, unitario;
    };
    // Only a whole quantity that is not forced loses its places: 3 gives "3", but 0.125 still gets
    // two. As 0.125 is exact in binary, it is a true tie and shows that halves round up, to 0,13.
    const Caso casos[] = {
        {3, false, QStringLiteral("3"), QStringLiteral("3,00")},
        {3, true, QStringLiteral("3,00"), QStringLiteral("3,00")},
        {1234.5, true, QStringLiteral("1.234,50"), QStringLiteral("1.234,50")},
        {0.125, false, QStringLiteral("0,13"), QStringLiteral("0,13")},
        {-2.5, true, QStringLiteral("-2,50"), QStringLiteral("-2,50")},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(r.FormatarQuantidade(c.valor, c.forcar), c.quantidade) << c.valor;
        EXPECT_EQ(r.FormatarValorUnitario(c.valor), c.unitario) << c.valor;
        EXPECT_EQ(r.FormatarAliquota(c.valor), c.unitario) << c.valor;
    }
    // With zero places even a forced quantity has no decimal part, and the thousands point goes
    // too: 1234.4 gives 1234, not 1.234.
    r.CasasDecimais().SetqCom(0);
    EXPECT_EQ(r.FormatarQuantidade(1234.4, true), QStringLiteral("1234"));
    // From here the mask rules and the zero places set above no longer count. The leading comma
    // asks for thousands points, 0 is a required digit and # an optional one, so 1234.5 gives
    // 1.234,5 and 2.125 keeps its three places.
    r.CasasDecimais().SetFormato(tdetMascara);
    r.CasasDecimais().SetMaskqCom(QStringLiteral(",0.0##"));
    EXPECT_EQ(r.FormatarQuantidade(1234.5, true), QStringLiteral("1.234,5"));
    EXPECT_EQ(r.FormatarQuantidade(2.125, true), QStringLiteral("2,125"));
    // Without the comma in the mask the thousands are not grouped.
    EXPECT_EQ(FormatarPorMascara(1234567.891, QStringLiteral("0.00")),
              QStringLiteral("1234567,89"));
}

// One report serves the whole test and its options stay on once set, so each default must be
// checked before the setter that changes it.
TEST(DFeReport, RegrasDeTexto) {
    RelatorioBase r;
    EXPECT_EQ(r.CaractereQuebraDeLinha(), QStringLiteral("|"));
    EXPECT_EQ(r.SeparadorDetalhamentos(), QStringLiteral("\r\n"));
    r.SetQuebraLinhaEmDetalhamentos(false);
    EXPECT_EQ(r.SeparadorDetalhamentos(), QStringLiteral(" - "));
    r.SetQuebraLinhaEmDetalhamentos(true);

    // The length picks the label and the punctuation: 14 digits make a CNPJ, 11 a CPF. The result
    // starts with a space, ready to follow other text, and an empty document gives no label at
    // all.
    EXPECT_EQ(r.TrataDocumento(QString()), QString());
    EXPECT_EQ(r.TrataDocumento(QStringLiteral("11222333000181")),
              QStringLiteral(" CNPJ: 11.222.333/0001-81"));
    EXPECT_EQ(r.TrataDocumento(QStringLiteral("12345678909")),
              QStringLiteral(" CPF: 123.456.789-09"));

    // The barcode comes first and the shop's own code second. The own code is printed until the
    // option is on, and also afterwards when the barcode is the text SEM GTIN.
    EXPECT_EQ(r.ManterCodigo(QStringLiteral("7891234567895"), QStringLiteral(" 001 ")),
              QStringLiteral("001"));
    r.SetImprimeCodigoEan(true);
    EXPECT_EQ(r.ManterCodigo(QStringLiteral(" 7891234567895 "), QStringLiteral("001")),
              QStringLiteral("7891234567895"));
    EXPECT_EQ(r.ManterCodigo(QStringLiteral("SEM GTIN"), QStringLiteral("001")),
              QStringLiteral("001"));
    EXPECT_EQ(r.ManterNomeImpresso(QStringLiteral("RAZAO"), QStringLiteral("FANTASIA")),
              QStringLiteral("RAZAO"));
    r.SetImprimeNomeFantasia(true);
    EXPECT_EQ(r.ManterNomeImpresso(QStringLiteral("RAZAO"), QStringLiteral("FANTASIA")),
              QStringLiteral("FANTASIA"));
    EXPECT_EQ(r.ManterNomeImpresso(QStringLiteral("RAZAO"), QString()), QStringLiteral("RAZAO"));
    EXPECT_EQ(r.ManterUnidades(QStringLiteral(" UN "), QStringLiteral(" CX ")),
              QStringLiteral("UN\r\nCX"));
    // A second quantity of zero is left out, with no line break after the first.
    EXPECT_EQ(r.ManterQuantidades(2, 0), QStringLiteral("2,00"));
    EXPECT_EQ(r.ManterValoresUnitarios(5.5, 11), QStringLiteral("5,50\r\n11,00"));
    const Currency desconto = C("1.50"), valor = C("11");
    EXPECT_EQ(r.ManterVprod(desconto, valor), QStringLiteral("11,00"));
    r.SetImprimeTotalLiquido(true);
    // The discount is the first argument: 11.00 - 1.50 = 9.50.
    EXPECT_EQ(r.ManterVprod(desconto, valor), QStringLiteral("9,50"));
    // With the option off the tax prints as zero, not as an empty text.
    EXPECT_EQ(r.ManterdvTotTrib(desconto), QStringLiteral("0,00"));
    r.SetExibeTotalTributosItem(true);
    EXPECT_EQ(r.ManterdvTotTrib(desconto), QStringLiteral("1,50"));
    EXPECT_EQ(r.ManterCst(crtSimplesNacional, csosn102, cst00), QStringLiteral("102"));
    // The CST can win outside the normal regime too: with crtMEI, cst61 is printed and not
    // csosn500.
    EXPECT_EQ(r.ManterCst(crtMEI, csosn500, cst61), QStringLiteral("61"));
    EXPECT_EQ(r.ManterCst(crtRegimeNormal, csosn102, cst20), QStringLiteral("20"));

    TNFe nfe = NFCeBase();
    // This is a reference into nfe, so the later changes to item are seen by every call that
    // receives the note.
    TDetCollectionItem& item = nfe.Det.Items(0);
    item.infAdProd = QStringLiteral(" Lote 12|validade 05/2025 ");
    item.Prod.xPed = QStringLiteral("PED7");
    item.Prod.nItemPed = QStringLiteral("3");
    // The text is trimmed, each bar becomes a line break, and a leading break lets it be appended
    // straight to the product name, as ManterXProd does below.
    EXPECT_EQ(r.ManterinfAdProd(nfe, 0), QStringLiteral("\r\nLote 12\r\nvalidade 05/2025"));
    EXPECT_EQ(r.ManterinfAdProd(nfe, 1), QString());
    EXPECT_EQ(r.ManterXPedNItemPed(nfe, 0), QString());
    r.SetImprimeXPedNItemPed(true);
    EXPECT_EQ(r.ManterXPedNItemPed(nfe, 0), QStringLiteral("\r\nN.Pedido = PED7  N.Item = 3"));
    EXPECT_EQ(r.ManterXProd(nfe, 0),
              QStringLiteral("BISCOITO D'AGUA & SAL 200G\r\nLote 12\r\n"
                             "validade 05/2025\r\nN.Pedido = PED7  N.Item = 3"));
    // The item still has its text, but ManterinfAdProd now returns nothing, so the checks that
    // expect the lot lines must come before this.
    r.SetExibeInforAdicProduto(infSeparadamente);
    EXPECT_EQ(r.ManterinfAdProd(nfe, 0), QString());

    TprocRefCollectionItem& p1 = nfe.InfAdic.procRef.New();
    p1.nProc = QStringLiteral("123");
    p1.indProc = ipSEFAZ;
    TprocRefCollectionItem& p2 = nfe.InfAdic.procRef.New();
    p2.nProc = QStringLiteral("456");
    p2.indProc = ipJusticaFederal;
    // A bar separates the processes and a bar with a space closes the list. The origins come from
    // the program's own function, so this fixes the layout and not their wording.
    EXPECT_EQ(r.ManterProcreferenciado(nfe),
              QStringLiteral("PROCESSO OU ATO CONCESSÓRIO Nº: 123 - ORIGEM: ") +
                  IndicadorProcessoParaDescricao(ipSEFAZ) +
                  QStringLiteral("|PROCESSO OU ATO CONCESSÓRIO Nº: 456 - ORIGEM: ") +
                  IndicadorProcessoParaDescricao(ipJusticaFederal) + QStringLiteral("| "));
    TobsFiscoCollectionItem& fisco = nfe.InfAdic.obsFisco.New();
    fisco.xCampo = QStringLiteral("Campo");
    fisco.xTexto = QStringLiteral("Texto");
    EXPECT_EQ(r.ManterObsFisco(nfe), QStringLiteral("Campo: Texto| "));
    EXPECT_EQ(r.ManterInfContr(nfe), QString());
    nfe.InfAdic.infAdFisco = QStringLiteral("Fisco\r\n");
    EXPECT_EQ(r.ManterInfAdFisco(nfe), QStringLiteral("Fisco|"));
    EXPECT_EQ(r.ManterInfCompl(nfe), nfe.InfAdic.infCpl);

    // The same discount and ICMS relief go into the item and the totals, so both levels give the
    // same discount: 1.00 while the relief is not counted, then 1.00 + 0.25 = 1.25. The net value
    // falls by the same 0.25, from 10.50 to 10.25.
    item.Prod.vDesc = C("1");
    item.Prod.vOutro = C("0.50");
    item.Imposto.ICMS.vICMSDeson = C("0.25");
    nfe.Total.ICMSTot.vDesc = C("1");
    nfe.Total.ICMSTot.vICMSDeson = C("0.25");
    EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 0), C("10.50"));
    EXPECT_EQ(r.CalcularValorDescontoItem(nfe, 0), C("1"));
    EXPECT_EQ(r.CalcularValorDescontoTotal(nfe), C("1"));
    r.SetExibeICMSDesoneradoComoDesconto(true);
    EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 0), C("10.25"));
    EXPECT_EQ(r.CalcularValorDescontoItem(nfe, 0), C("1.25"));
    EXPECT_EQ(r.CalcularValorDescontoTotal(nfe), C("1.25"));
    EXPECT_EQ(r.CalcularValorLiquidoItem(nfe, 5), Currency());
}

TEST(DFeReport, OperacoesPadrao) {
    RelatorioBase r;
    // Each name is paired with its call because the message is built from it. The calls run on
    // RelatorioBase, yet the message names TFisDFeDANFeReport, the class that holds the default.
    const std::pair<const char*, std::function<void()>> operacoes[] = {
        {"ImprimirDANFEResumido", [&] { r.ImprimirDANFEResumido(); }},
        {"ImprimirDANFEPDF", [&] { r.ImprimirDANFEPDF(); }},
        {"ImprimirDANFEResumidoPDF", [&] { r.ImprimirDANFEResumidoPDF(); }},
        {"ImprimirEVENTO", [&] { r.ImprimirEVENTO(); }},
        {"ImprimirEVENTOPDF", [&] { r.ImprimirEVENTOPDF(); }},
        {"ImprimirINUTILIZACAO", [&] { r.ImprimirINUTILIZACAO(); }},
        {"ImprimirINUTILIZACAOPDF", [&] { r.ImprimirINUTILIZACAOPDF(); }},
        {"ImprimirCupomVerde", [&] { r.ImprimirCupomVerde(QString(), QString()); }},
    };
    for (const auto& [nome, acao] : operacoes)
        EXPECT_EQ(MensagemDe(acao), QString::fromLatin1(nome) +
                                        QStringLiteral(" não implementado em: TFisDFeDANFeReport"));
    // A plain base is needed because RelatorioBase overrides ImprimirDANFE.
    TFisDFeDANFeReport base;
    EXPECT_EQ(MensagemDe([&] { base.ImprimirDANFE(); }),
              QStringLiteral("ImprimirDANFE não implementado em: TFisDFeDANFeReport"));

    // The cancelled print sets the flag while printing and clears it after,
    // even when printing fails.
    r.ImprimirDANFECancelado();
    EXPECT_FALSE(r.Cancelada);
    r.falhar = true;
    EXPECT_EQ(MensagemDe([&] { r.ImprimirDANFECancelado(); }),
              QStringLiteral("impressora desligada"));
    // The exception reached the caller and the flag was still cleared; otherwise the next ordinary
    // print of this report would run with it set.
    EXPECT_FALSE(r.Cancelada);
    // One good print and one failed print make 2, which also shows that none of the default
    // operations above ended up in ImprimirDANFE.
    EXPECT_EQ(r.impressoes, 2);
}

// The sub-folder hook builds the component's folder for the note printed.
TEST(DFeReport, SubpastaDoPdf) {
    RelatorioBase r;
    // The folder comes back unchanged without a component, and again below with a component whose
    // notes list is empty.
    EXPECT_EQ(r.AplicarSubpastaPDF(QStringLiteral("/srv/pdf/")), QStringLiteral("/srv/pdf/"));
    TFisNFe nfe;
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    TArquivosConfNFe& arquivos = nfe.Configuracoes().Arquivos();
    arquivos.SetSepararPorCNPJ(true);
    arquivos.SetSepararPorModelo(true);
    arquivos.SetSepararPorMes(true);
    arquivos.SetEmissaoPathNFe(true);
    r.SetFisNFe(&nfe);
    EXPECT_EQ(r.AplicarSubpastaPDF(QStringLiteral("/srv/pdf/")), QStringLiteral("/srv/pdf/"));
    nfe.NotasFiscais().Add().NFe() = NFCeBase();
    const QString pasta = QDir::temp().filePath(QStringLiteral("velk-subpasta-pdf"));
    // The hook was called directly until now; with this option PathPDF applies it by itself.
    r.SetUsaSeparadorPathPDF(true);
    r.SetPathPDF(pasta);
    // The levels are CNPJ, model, then year and month. The month is a constant and this test does
    // not fix the clock, so it must come from the note and not from the day of the run.
    EXPECT_EQ(r.PathPDF(), pasta + QStringLiteral("/11222333000181/NFCe/202405/"));
    // The index is 0 on a fresh report and 1 after this single read of PathPDF, so keep further
    // reads out from between the two checks.
    EXPECT_EQ(r.IndexImpressaoIndividual(), 1);
    // The checks above are EXPECT and not ASSERT, so a failed one still lets the test reach this
    // clean-up.
    QDir(pasta).removeRecursively();
}
