/*
 * Builds NFC-e notes for the receipt tests, prepares the report that prints them, and reads the
 * resulting PDF back as text and QR codes. A note goes into Recibo, which signs, validates and
 * optionally sends it before the report is tied to the same component. The PDF readers run
 * pdftotext, pdftoppm and zbarimg, which must be installed; if one can't run, the result is empty
 * and no error is raised.
 */
#include "ReciboTeste.h"

#include "UFisChaveAcesso.h"
#include "UFisException.h"
#include "UFisNFeWebServices.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace velk::teste {

// Item i costs i and the last costs 1234.50. Ten items give 45 + 1234.50 = 1279.50, so change from
// 1400 is 120.50. Above 18 items the total passes 1400 and the change turns negative.
TNFe NFCeDezItens(int itens) {
    TNFe nfe = ParaEnviar(NFCeBase());
    nfe.Ide.tpAmb = taHomologacao;
    nfe.infNFeSupl = TinfNFeSupl();
    // Has to be a copy: Clear destroys the item it comes from.
    const TDetCollectionItem modelo = nfe.Det.Items(0);
    nfe.Det.Clear();
    Currency total;
    for (int i = 1; i <= itens; ++i) {
        TDetCollectionItem& det = nfe.Det.New();
        det = modelo;
        // The item's own values must follow the copy, which overwrites the whole record.
        det.Prod.nItem = i;
        det.Prod.cProd = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const bool ultimo = i == itens;
        det.Prod.xProd =
            ultimo ? QStringLiteral("FURADEIRA DE IMPACTO 800W")
                   : QStringLiteral("PRODUTO DE TESTE %1").arg(i, 2, 10, QLatin1Char('0'));
        const Currency preco = ultimo ? C("1234.50") : Currency::DeInteiro(i);
        det.Prod.qCom = det.Prod.qTrib = C("1");
        det.Prod.vUnCom = det.Prod.vUnTrib = preco.ParaDouble();
        det.Prod.vProd = preco;
        det.Imposto.vTotTrib = C("0.10");
        total += preco;
    }
    nfe.Total.ICMSTot.vProd = total;
    nfe.Total.ICMSTot.vNF = total;
    nfe.Total.ICMSTot.vTotTrib = C("0.10").MultiplicaInteiro(itens);
    const Currency pago = C("1400");
    nfe.pag.Items(0).vPag = pago;
    nfe.pag.vTroco = pago - total;
    return nfe;
}

QString Modelo(const QString& nome) {
    return QStringLiteral(VELK_REPORT_DIR) + u'/' + nome;
}

// Signing comes before validation, and both come before sending.
Recibo::Recibo(TNFe nfe, bool autorizar) {
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    nota.NFe() = nfe;
    a.nfe.NotasFiscais().Assinar();
    a.nfe.NotasFiscais().Validar();
    if (autorizar)
        a.nfe.WebServices().Envia(QStringLiteral("1"), true, false);
    danfe.SetFisNFe(&a.nfe);
    danfe.SetFastFile(Modelo(QStringLiteral("DANFeNFCe5_00.fr3")));
    danfe.SetFastFileEvento(Modelo(QStringLiteral("EventosNFCe.fr3")));
    danfe.SetFastFileInutilizacao(Modelo(QStringLiteral("INUTILIZACAONFCE.fr3")));
    danfe.SetMostraPreview(false);
    danfe.SetSistema(QStringLiteral("VELK NFC-e"));
}

// Collapses each run of whitespace to one blank, so searches don't depend on column gaps or line
// breaks.
QString TextoDoPdf(const QString& arquivo) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// Reads the first page only. With -singlefile the image is named exactly base plus .png, with no
// page number.
QStringList CodigosDoPdf(const QString& arquivo) {
    QTemporaryDir pasta;
    const QString base = pasta.filePath(QStringLiteral("pagina"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                       QStringLiteral("-png"), QStringLiteral("-singlefile"), arquivo, base});
    QProcess z;
    z.start(QStringLiteral("zbarimg"),
            {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
             QStringLiteral("-Sqrcode.enable"), base + QStringLiteral(".png")});
    z.waitForFinished(60000);
    QString saida = QString::fromUtf8(z.readAllStandardOutput());
    while (saida.endsWith(u'\n'))
        saida.chop(1);
    // Splitting an empty string would give one empty entry, so no code found is returned as an
    // empty list.
    return saida.isEmpty() ? QStringList() : saida.split(u'\n');
}

void GuardaPdf(const QString& arquivo, const QString& nome) {
    const QString destino = PastaSaidaTeste(QStringLiteral("danfe")) + u'/' + nome;
    // QFile::copy refuses to overwrite, so the previous run's file goes first.
    QFile::remove(destino);
    QFile::copy(arquivo, destino);
}

} // namespace velk::teste
