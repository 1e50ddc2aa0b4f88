// The codes our tables write must be codes the published layout accepts.
#include "UFisConversaoImpostos.h"
#include "UFisConversaoProduto.h"
#include "UFisNFeConversao.h"

#include <QSet>
#include <QString>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <memory>

using namespace velk;

namespace {

struct LiberaDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct LiberaContexto {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct LiberaObjeto {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
using Documento = std::unique_ptr<xmlDoc, LiberaDoc>;

class LeiauteNFe {
public:
    LeiauteNFe() {
        const QByteArray arquivo = QByteArray(VELK_SCHEMAS_DIR) + "/leiauteNFe_v4.00.xsd";
        // The schema is parsed as plain XML, not compiled, so an xs:include in it isn't followed:
        // only types declared in this one file can be found. A failed read throws, which fails the
        // test before any code is compared.
        m_doc.reset(xmlReadFile(arquivo.constData(), nullptr, XML_PARSE_NONET));
        if (!m_doc)
            throw std::runtime_error("não li " + arquivo.toStdString());
    }

    // The enumerated values of every element of that name: declared inline or
    // through a named simple type.
    QSet<QString> Enumeracao(const QString& elemento) const {
        // The path matches at any depth, so elements sharing a name in different groups are merged
        // into one set and duplicates collapse.
        QSet<QString> valores = Consulta(
            QStringLiteral("//xs:element[@name='%1']//xs:enumeration/@value").arg(elemento));
        // The type attribute is used verbatim as the simpleType name: type="TX" leads to the
        // enumerations under the simpleType named "TX". A type without enumerations adds nothing.
        for (const QString& tipo :
             Consulta(QStringLiteral("//xs:element[@name='%1']/@type").arg(elemento))) {
            valores += Consulta(
                QStringLiteral("//xs:simpleType[@name='%1']//xs:enumeration/@value").arg(tipo));
        }
        return valores;
    }

private:
    QSet<QString> Consulta(const QString& xpath) const {
        std::unique_ptr<xmlXPathContext, LiberaContexto> ctx(xmlXPathNewContext(m_doc.get()));
        // XPath 1.0 has no default namespace, so without this prefix every xs: expression would
        // fail to evaluate and give an empty set.
        xmlXPathRegisterNs(ctx.get(), BAD_CAST "xs", BAD_CAST "http://www.w3.org/2001/XMLSchema");
        const QByteArray expr = xpath.toUtf8();
        std::unique_ptr<xmlXPathObject, LiberaObjeto> res(
            xmlXPathEvalExpression(BAD_CAST expr.constData(), ctx.get()));
        QSet<QString> valores;
        // A failed evaluation and a path with no match both end here as an empty set, which the
        // test rejects with its own assertion.
        if (!res || !res->nodesetval)
            return valores;
        for (int i = 0; i < res->nodesetval->nodeNr; ++i) {
            xmlChar* texto = xmlNodeGetContent(res->nodesetval->nodeTab[i]);
            valores.insert(QString::fromUtf8(reinterpret_cast<const char*>(texto)));
            // xmlNodeGetContent returns a copy that the caller owns; fromUtf8 has already made its
            // own, so it can be released here.
            xmlFree(texto);
        }
        return valores;
    }

    Documento m_doc;
};

// One table row with the enum type erased to int, so that tables over different enums fit in a
// single array.
struct Elemento {
    const char* nome;
    int quantidade;
    std::function<QString(int)> escreve;
    std::function<int(bool&, const QString&)> le;
};

// T is deduced from both function pointers, so pairing a writer with the reader of another enum
// doesn't compile.
template <typename T>
Elemento De(const char* nome, int quantidade, QString (*escreve)(T),
            T (*le)(bool&, const QString&)) {
    return {nome, quantidade, [escreve](int v) { return escreve(static_cast<T>(v)); },
            [le](bool& ok, const QString& s) { return static_cast<int>(le(ok, s)); }};
}

} // namespace

TEST(CodigosXsd, CodigosEscritosEstaoNoLeiaute) {
    const LeiauteNFe leiaute;
    // Each count covers the ordinals 0 to count - 1, so 5 tries 0, 1, 2, 3 and 4. An enumerator
    // added to the end is tested only once its count is raised.
    const Elemento elementos[] = {
        De("CSOSN", 11, CSOSNIcmsParaTexto, TextoParaCSOSNIcms),
        De("modBC", 5, DeterminacaoBaseIcmsParaTexto, TextoParaDeterminacaoBaseIcms),
        De("modBCST", 7, DeterminacaoBaseIcmsSTParaTexto, TextoParaDeterminacaoBaseIcmsST),
        De("modFrete", 6, ModalidadeFreteParaTexto, TextoParaModalidadeFrete),
        De("finNFe", 6, FinalidadeNFeParaTexto, TextoParaFinalidadeNFe),
        De("indPres", 7, PresencaCompradorParaTexto, TextoParaPresencaComprador),
    };
    for (const Elemento& e : elementos) {
        SCOPED_TRACE(e.nome);
        const QSet<QString> aceitos = leiaute.Enumeracao(QString::fromLatin1(e.nome));
        // With an empty set the read-back loop would run zero times and pass, so a misspelled
        // element name has to stop the test here.
        ASSERT_FALSE(aceitos.isEmpty());
        for (int v = 0; v < e.quantidade; ++v) {
            const QString codigo = e.escreve(v);
            // The empty code means the element is left out.
            if (!codigo.isEmpty()) {
                EXPECT_TRUE(aceitos.contains(codigo)) << codigo.toStdString();
            }
        }
        // And a document that passed the schema reads back without loss.
        for (const QString& codigo : aceitos) {
            // Starts false, so a reader that never sets the flag counts as a failure.
            bool ok = false;
            e.le(ok, codigo);
            EXPECT_TRUE(ok) << codigo.toStdString();
        }
    }
}
