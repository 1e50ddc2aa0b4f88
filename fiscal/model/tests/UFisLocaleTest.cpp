// Numbers in fiscal XML never follow the process locale: the point of sale runs
// with "," as decimal separator, the XML always has ".".
#include "ImprimeQt.h"
#include "UFisGerador.h"
#include "UFisLeitor.h"
#include "UFisXmlWriter.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

using namespace velk;

namespace {

class TEscritor : public TFisXmlWriter {
public:
    bool GerarXml() override { return true; }

protected:
    std::unique_ptr<TFisXmlWriterOptions> CriarOpcoes() override {
        return std::make_unique<TFisXmlWriterOptions>();
    }
};

// pt_BR for the C library when this machine has it, and always for Qt.
void LocaleBrasileiro() {
    for (const char* nome : {"pt_BR.UTF-8", "pt_BR.utf8", "pt_BR", "de_DE.UTF-8"})
        if (std::setlocale(LC_ALL, nome))
            break;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
}

} // namespace

TEST(NumerosXml, LocaleBrasileiroNaoMudaEscritaNemLeitura) {
    LocaleBrasileiro();
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));

    TEscritor w;
    auto no = w.AppendTypedField(tcDe2, "W16", "vNF", 1, 15, 1, 12.5);
    EXPECT_EQ(no->OuterXml(), QStringLiteral("<vNF>12.50</vNF>"));
    EXPECT_EQ(w.AppendTypedField(tcDe10, "I10", "vUnCom", 1, 21, 1, 1234.5)->OuterXml(),
              QStringLiteral("<vUnCom>1234.5000000000</vUnCom>"));
    EXPECT_DOUBLE_EQ(LerConteudoTipado(no.get(), tcDe2).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(no->AsDouble(), 12.5);

    TGerador g;
    g.wCampo(tcDe2, "W16", "vNF", 1, 15, 1, 12.5);
    g.wCampo(tcStr, "X", "obs", 1, 15, 1, 0.5);
    EXPECT_EQ(g.ArquivoFormatoXML, QStringLiteral("<vNF>12.50</vNF><obs>0.5</obs>"));

    TLeitor l;
    l.Grupo = QStringLiteral("<vNF>12.50</vNF><vTroco>0,75</vTroco>");
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, QStringLiteral("vNF")).toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(l.rCampo(tcDe2, QStringLiteral("vTroco")).toDouble(), 0.75);
    EXPECT_TRUE(w.ListaDeAlertas().isEmpty());
}
