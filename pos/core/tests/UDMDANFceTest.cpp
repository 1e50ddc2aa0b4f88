// The DANFE NFC-e report the main data module is created with.
#include "UDM.h"

#include <gtest/gtest.h>

using namespace velk;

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
    EXPECT_EQ(d.CasasDecimais().MaskqCom(), QStringLiteral(",0.00"));
    EXPECT_EQ(d.CasasDecimais().MaskvUnCom(), QStringLiteral(",0.00"));
    EXPECT_EQ(d.CasasDecimais().MaskAliquota(), QStringLiteral(",0.00"));
    EXPECT_TRUE(d.ImprimeCodigoEan());
    EXPECT_FALSE(d.ImprimeDescAcrescItem());
    EXPECT_TRUE(d.ImprimeQRCodeLateral());
    EXPECT_TRUE(d.ImprimeEmDuasLinhas());
    EXPECT_FALSE(d.ImprimeEmUmaLinha());
    EXPECT_TRUE(d.FormularioContinuo());
    EXPECT_EQ(d.BorderIcon, (TBorderIcons{biSystemMenu, biMinimize, biMaximize}));
    EXPECT_EQ(d.ZoomModePadrao, zmWholePage);
    EXPECT_FALSE(d.ThreadSafe);
    // Linked to the NFC-e component by the configuration, not here.
    EXPECT_EQ(d.FisNFe(), nullptr);
}
