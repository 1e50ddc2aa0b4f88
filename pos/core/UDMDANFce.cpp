#include "UDMDANFce.h"

void ValoresFormularioDANFce(velk::TFisNFeDANFCEFR& DANFce) {
    using namespace velk;
    DANFce.SetSistema(QStringLiteral("VELK NFC-e"));
    DANFce.SetMargemInferior(0.8);
    DANFce.SetMargemSuperior(0.8);
    DANFce.SetMargemEsquerda(0.6);
    DANFce.SetMargemDireita(0.51);
    TExpandeLogoMarcaConfig& logo = DANFce.ExpandeLogoMarcaConfig();
    logo = TExpandeLogoMarcaConfig();
    logo.Esticar = true;
    TCasasDecimais& casas = DANFce.CasasDecimais();
    casas.SetFormato(tdetInteger);
    casas.SetqCom(2);
    casas.SetvUnCom(2);
    casas.SetAliquota(2);
    casas.SetMaskqCom(QStringLiteral(",0.00"));
    casas.SetMaskvUnCom(QStringLiteral(",0.00"));
    casas.SetMaskAliquota(QStringLiteral(",0.00"));
    DANFce.SetImprimeCodigoEan(true);
    DANFce.SetImprimeDescAcrescItem(false);
    DANFce.SetImprimeQRCodeLateral(true);
    DANFce.SetImprimeEmDuasLinhas(true);
    DANFce.SetFormularioContinuo(true);
    DANFce.BorderIcon = {biSystemMenu, biMinimize, biMaximize};
    DANFce.ZoomModePadrao = zmWholePage;
    DANFce.ThreadSafe = false;
}
