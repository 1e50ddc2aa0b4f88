/*
 * Sets up the NFC-e receipt report in two passes and keeps the terminal's print choices.
 * ValoresFormularioDANFce lays down fixed defaults, and ConfiguraDANFce must run after it, since
 * both write the item discount and side QR code flags and the later value has to win. The print
 * choices travel apart from the report: CarregaImpressaoCaixa reads the terminal's row and
 * DefineImpressaoCaixa turns it into program-wide variables. The report sees those only when a
 * caller passes them to ConfiguraDANFce in its settings struct.
 */
#include "UDMDANFce.h"

#include "UBanco.h"
#include "UCaminhos.h"
#include "UDM.h"

#include <QSqlQuery>

void ValoresFormularioDANFce(velk::TFisNFeDANFCEFR& DANFce) {
    using namespace velk;
    DANFce.SetSistema(QStringLiteral("VELK NFC-e"));
    DANFce.SetMargemInferior(0.8);
    DANFce.SetMargemSuperior(0.8);
    DANFce.SetMargemEsquerda(0.6);
    DANFce.SetMargemDireita(0.51);
    TExpandeLogoMarcaConfig& logo = DANFce.ExpandeLogoMarcaConfig();
    // Starts from a fresh value, so that only Esticar differs from the type's defaults whatever
    // the report held before.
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

void ConfiguraDANFce(velk::TFisNFeDANFCEFR& DANFce, const TConfiguracaoDANFce& c) {
    DANFce.SetPathPDF(c.PastaPDF + QStringLiteral("\\") + c.CNPJEmitente);
    if (!c.CaminhoLogo.isEmpty())
        DANFce.SetLogo(c.CaminhoLogo);
    const QString pasta = velk::PastaPrograma() + QStringLiteral("Report/");
    QString modelo = QStringLiteral("DANFeNFCea4.fr3");
    // A4 is the fallback for a type other than exactly "BOBINA". On a roll only "48mm" picks the
    // narrow template; "80mm" or an empty width gets DANFeNFCe5_00.fr3.
    if (c.TipoImpressao == QStringLiteral("BOBINA"))
        modelo = c.PapelTamanho == QStringLiteral("48mm") ? QStringLiteral("DANFeNFCe48.fr3")
                                                          : QStringLiteral("DANFeNFCe5_00.fr3");
    DANFce.SetFastFile(pasta + modelo);
    DANFce.SetFastFileEvento(pasta + QStringLiteral("EventosNFCe.fr3"));
    DANFce.SetFastFileInutilizacao(pasta + QStringLiteral("INUTILIZACAONFCE.fr3"));
    DANFce.SetImpressora(c.Impressora);
    DANFce.SetImprimeDescAcrescItem(!c.ImpressaoResumida);
    DANFce.SetImprimeQRCodeLateral(c.ImpressaoResumida);
    DANFce.SetMostraPreview(false);
    DANFce.ViaConsumidor = true;
}

void DefineImpressaoCaixa(const QVariant& impressora, const QVariant& tipo, const QVariant& papel,
                          const QVariant& resumida) {
    // An empty or null printer keeps the one already set, while the other three settings are
    // overwritten: nulls there give "BOBINA", "80mm" and a full receipt.
    if (!impressora.toString().isEmpty())
        ImpressoraNFCe = impressora.toString();
    TipoImpressao =
        tipo.toString().trimmed() == u"A4" ? QStringLiteral("A4") : QStringLiteral("BOBINA");
    PapelTamanho = papel.toString();
    if (PapelTamanho.isEmpty())
        PapelTamanho = QStringLiteral("80mm");
    ImpressaoResumida = resumida.toString().trimmed() == u"S";
}

void CarregaImpressaoCaixa(const QSqlDatabase& db) {
    TTransacao t(db);
    QSqlQuery q = ExecutaSql(db,
                             QStringLiteral("SELECT NFCE_IMPRESSORA, NFCE_TIPO_IMPRESSAO, "
                                            "NFCE_PAPEL_TAMANHO, NFCE_IMP_RESUMIDA FROM CAIXA "
                                            "WHERE COD_CAI = :COD_CAI AND COD_EMP = :COD_EMP"),
                             {{"COD_CAI", CodCaixa}, {"COD_EMP", CodEmpresa}});
    // Without a matching row the four variables keep their values.
    if (q.next())
        DefineImpressaoCaixa(q.value(0), q.value(1), q.value(2), q.value(3));
    q.finish();
    t.Commit();
}
