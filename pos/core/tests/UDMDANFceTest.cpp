// The DANFE NFC-e report the main data module is created with.
#include "UDMDANFce.h"
#include "UCaminhos.h"
#include "UDM.h"

#include <gtest/gtest.h>

using namespace velk;

// Nothing is configured here: creating the data module alone must leave the report with these
// values. Configuracao below starts from them, so a default changed here can alter what that test
// proves.
TEST(DMDANFce, ValoresDoFormulario) {
    TDM dm;
    const TFisNFeDANFCEFR& d = dm.DANFce;
    EXPECT_EQ(d.NomeClasse(), QStringLiteral("TFisNFeDANFCEFR"));
    EXPECT_EQ(d.Sistema(), QStringLiteral("VELK NFC-e"));
    EXPECT_EQ(d.MargemInferior(), 0.8);
    EXPECT_EQ(d.MargemSuperior(), 0.8);
    EXPECT_EQ(d.MargemEsquerda(), 0.6);
    EXPECT_EQ(d.MargemDireita(), 0.51);
    const TExpandeLogoMarcaConfig& logo = d.ExpandeLogoMarcaConfig();
    EXPECT_TRUE(logo.Esticar);
    EXPECT_FALSE(logo.Dimensionar);
    EXPECT_EQ(logo.Altura + logo.Esquerda + logo.Topo + logo.Largura, 0);
    EXPECT_EQ(d.CasasDecimais().Formato(), tdetInteger);
    EXPECT_EQ(d.CasasDecimais().qCom(), 2);
    EXPECT_EQ(d.CasasDecimais().vUnCom(), 2);
    EXPECT_EQ(d.CasasDecimais().Aliquota(), 2);
    // The masks agree with the counts above: two decimals give two zeros after the point.
    EXPECT_EQ(d.CasasDecimais().MaskqCom(), QStringLiteral(",0.00"));
    EXPECT_EQ(d.CasasDecimais().MaskvUnCom(), QStringLiteral(",0.00"));
    EXPECT_EQ(d.CasasDecimais().MaskAliquota(), QStringLiteral(",0.00"));
    EXPECT_TRUE(d.ImprimeCodigoEan());
    EXPECT_FALSE(d.ImprimeDescAcrescItem());
    EXPECT_TRUE(d.ImprimeQRCodeLateral());
    // These two layout flags are separate properties, so both are checked: two lines on, one line
    // off.
    EXPECT_TRUE(d.ImprimeEmDuasLinhas());
    EXPECT_FALSE(d.ImprimeEmUmaLinha());
    EXPECT_TRUE(d.FormularioContinuo());
    EXPECT_EQ(d.BorderIcon, (TBorderIcons{biSystemMenu, biMinimize, biMaximize}));
    EXPECT_EQ(d.ZoomModePadrao, zmWholePage);
    EXPECT_FALSE(d.ThreadSafe);
    // The user-interface component prints through it, linked both ways; the
    // background component has no report.
    EXPECT_EQ(d.FisNFe(), &dm.NFCe);
    EXPECT_EQ(dm.NFCe.DANFE(), &dm.DANFce);
    EXPECT_EQ(dm.NFCe_Auto.DANFE(), nullptr);
    // Both mail through the data module's mail component.
    EXPECT_EQ(dm.NFCe.MAIL(), &dm.Mail);
    EXPECT_EQ(dm.NFCe_Auto.MAIL(), &dm.Mail);
}

// The NFC-e configuration's part: folder by CNPJ, logo, template by print
// kind and paper, printer and the summarised-receipt flags.
TEST(DMDANFce, Configuracao) {
    struct Caso {
        QString tipo, papel;
        bool resumida;
        QString modelo;
    };
    // The print kind is decided before the paper: BOBINA takes its template from the width, 80mm
    // or 48mm, while A4 gets the A4 template even with 48mm set.
    const Caso casos[] = {
        {QStringLiteral("BOBINA"), QStringLiteral("80mm"), false,
         QStringLiteral("DANFeNFCe5_00.fr3")},
        {QStringLiteral("BOBINA"), QStringLiteral("48mm"), true, QStringLiteral("DANFeNFCe48.fr3")},
        {QStringLiteral("A4"), QStringLiteral("48mm"), false, QStringLiteral("DANFeNFCea4.fr3")},
    };
    for (const Caso& c : casos) {
        // A new data module for each case, so that no setting carries over from the one before.
        TDM dm;
        // Turned on first so that the false expected below shows that ConfiguraDANFce switches the
        // preview off.
        dm.DANFce.SetMostraPreview(true);
        TConfiguracaoDANFce conf;
        conf.PastaPDF = QStringLiteral("C:\\VELKFRENTE\\PDF");
        conf.CNPJEmitente = QStringLiteral("11222333000181");
        conf.TipoImpressao = c.tipo;
        conf.PapelTamanho = c.papel;
        conf.Impressora = QStringLiteral("EPSON TM-T20");
        conf.ImpressaoResumida = c.resumida;
        conf.CaminhoLogo = c.resumida ? QStringLiteral("C:\\VELKFRENTE\\logo.bmp") : QString();
        ConfiguraDANFce(dm.DANFce, conf);
        const TFisNFeDANFCEFR& d = dm.DANFce;
        // The Windows folder is mapped under the installation root, with drive C: becoming /c,
        // then the CNPJ is added as a subfolder and the path ends in a slash.
        EXPECT_EQ(dm.DANFce.PathPDF(),
                  RaizVelk() + QStringLiteral("/c/VELKFRENTE/PDF/11222333000181/"));
        // Unlike the PDF folder, the logo path is kept exactly as configured, backslashes
        // included.
        EXPECT_EQ(d.Logo(), conf.CaminhoLogo);
        EXPECT_EQ(d.FastFile(), PastaPrograma() + QStringLiteral("Report/") + c.modelo);
        // The event and voiding templates are the same in all three cases; only the receipt's own
        // template depends on kind and paper.
        EXPECT_EQ(d.FastFileEvento(), PastaPrograma() + QStringLiteral("Report/EventosNFCe.fr3"));
        EXPECT_EQ(d.FastFileInutilizacao(),
                  PastaPrograma() + QStringLiteral("Report/INUTILIZACAONFCE.fr3"));
        EXPECT_EQ(d.Impressora(), QStringLiteral("EPSON TM-T20"));
        // The summarised flag drives these two in opposite directions. The form starts with them
        // false and true, which is already the summarised state, so it is the cases with
        // `resumida` false that show both being written.
        EXPECT_EQ(d.ImprimeDescAcrescItem(), !c.resumida);
        EXPECT_EQ(d.ImprimeQRCodeLateral(), c.resumida);
        EXPECT_FALSE(d.MostraPreview());
        EXPECT_TRUE(d.ViaConsumidor);
    }
}
