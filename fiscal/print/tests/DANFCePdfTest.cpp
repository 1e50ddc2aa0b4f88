// The receipt as a person and a phone read it: PDFs of the three receipt
// templates read back with pdftotext, the QR code decoded with zbarimg from a
// rendering, the states a receipt can be in, and the template errors.
#include "ReciboTeste.h"
#include "UFisChaveAcesso.h"
#include "UFisDFeException.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;
using testing::Not;

namespace {

// Narrow rolls wrap long texts: line breaks count as blanks, blanks squeezed.
QString Compacto(QString texto) {
    texto.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    return texto;
}

} // namespace

// An authorised receipt of ten items on each DANFE template: the folder is
// created, the file named by the key, and every text the consumer reads is there.
TEST(DANFCePdf, ReciboAutorizadoEmCadaModelo) {
    Recibo r;
    const NotaFiscal& nota = r.Nota();
    ASSERT_EQ(nota.NFe().procNFe.cStat, 100);
    const QString nProt = nota.NFe().procNFe.nProt;
    ASSERT_FALSE(nProt.isEmpty());
    const QString dataProtocolo =
        DiasParaDataHora(nota.NFe().procNFe.dhRecbto).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));

    for (const QString& modelo : {QStringLiteral("DANFeNFCe5_00.fr3"), QStringLiteral("DANFeNFCe48.fr3"),
                                 QStringLiteral("DANFeNFCea4.fr3")}) {
        SCOPED_TRACE(modelo.toStdString());
        QTemporaryDir raiz;
        const QString pasta = raiz.filePath(QStringLiteral("pdf/loja/11222333000181"));
        r.danfe.SetFastFile(Modelo(modelo));
        r.danfe.SetPathPDF(pasta);
        r.danfe.ImprimirDANFEPDF(&nota.NFe());

        const QString arquivo = pasta + u'/' + r.Chave() + QStringLiteral("-nfe.pdf");
        EXPECT_EQ(r.danfe.ArquivoPDF(), arquivo);
        ASSERT_TRUE(QFileInfo(arquivo).isFile());
        GuardaPdf(arquivo, QFileInfo(modelo).baseName() + QStringLiteral("-autorizada.pdf"));

        const QString texto = Compacto(TextoDoPdf(arquivo));
        const std::string t = texto.toStdString();
        EXPECT_THAT(t, HasSubstr("MERCADINHO BOM PRECO LTDA"));
        EXPECT_THAT(t, HasSubstr("11.222.333/0001-81"));
        // In homologação the first description is the one the law requires.
        EXPECT_THAT(t, HasSubstr("NOTA FISCAL EMITIDA EM AMBIENTE DE"));
        EXPECT_THAT(t, HasSubstr("1,00"));
        for (int i = 2; i <= 9; ++i) {
            EXPECT_THAT(t, HasSubstr(QStringLiteral("PRODUTO DE TESTE %1").arg(i, 2, 10, QLatin1Char('0'))
                                         .toStdString()));
            EXPECT_THAT(t, HasSubstr(QStringLiteral("%1,00").arg(i).toStdString()));
        }
        EXPECT_THAT(t, HasSubstr("FURADEIRA DE IMPACTO 800W"));
        EXPECT_THAT(t, HasSubstr("1.234,50"));
        EXPECT_THAT(t, HasSubstr("1.279,50")); // total
        EXPECT_THAT(t, HasSubstr("Dinheiro"));
        EXPECT_THAT(t, HasSubstr("1.400,00"));
        EXPECT_THAT(t, HasSubstr("Troco R$ 120,50"));
        EXPECT_THAT(t, HasSubstr("CONSUMIDOR NÃO IDENTIFICADO"));
        EXPECT_THAT(t, HasSubstr(FormatarChaveAcesso(r.Chave()).toStdString()));
        EXPECT_THAT(t, HasSubstr((nProt + u' ' + dataProtocolo).toStdString()));
        EXPECT_THAT(t, HasSubstr("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL"));
        EXPECT_THAT(t, Not(HasSubstr("EMITIDA EM CONTINGÊNCIA")));
        EXPECT_THAT(t, HasSubstr("Tributos Totais Incidentes"));

        EXPECT_EQ(CodigosDoPdf(arquivo), QStringList{nota.NFe().infNFeSupl.qrCode});
    }
}
