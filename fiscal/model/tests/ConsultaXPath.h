/*
 * Parses an XML document held in memory and answers XPath questions about it as text, count,
 * number or money. Each question wraps the caller's path in an XPath function and goes through one
 * shared evaluation over the same document and context. A document that can't be parsed leaves no
 * context, so callers check valido() before asking anything.
 */
#pragma once
// What an XML file itself says, asked with XPath straight through libxml2 in
// the NF-e namespace (prefix n): the independent side of the reader's tests.
#include "UCurrency.h"

#include <QByteArray>
#include <QString>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <memory>

namespace velk::teste {

class ConsultaXPath {
public:
    explicit ConsultaXPath(const QByteArray& xml)
        : m_doc(
              xmlReadMemory(xml.constData(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET)) {
        if (m_doc) {
            m_ctx.reset(xmlXPathNewContext(m_doc.get()));
            xmlXPathRegisterNs(m_ctx.get(), BAD_CAST "n",
                               BAD_CAST "http://www.portalfiscal.inf.br/nfe");
        }
    }
    bool valido() const { return m_ctx != nullptr; }

    // string() takes the first matching node in document order; a path with no match gives an
    // empty string.
    QString texto(const QByteArray& expr) const {
        const auto r = Avalia("string(" + expr + ")");
        return r && r->stringval ? QString::fromUtf8(reinterpret_cast<char*>(r->stringval))
                                 : QString();
    }
    // No match gives 0, while -1 means that the expression itself couldn't be evaluated.
    int conta(const QByteArray& expr) const {
        const auto r = Avalia("count(" + expr + ")");
        return r ? int(r->floatval) : -1;
    }
    // XPath's own number() of the text.
    double numero(const QByteArray& expr) const {
        // A missing node or non-numeric text gives NaN, which compares unequal to everything; -1
        // marks a failed evaluation.
        const auto r = Avalia("number(" + expr + ")");
        return r ? r->floatval : -1;
    }
    // An absent or blank element becomes a default Currency, so it matches a model field left at
    // that default. Text that DeTextoXml can't convert becomes -1 instead of passing as absent.
    Currency moeda(const QByteArray& expr) const {
        const QString t = texto(expr).trimmed();
        return t.isEmpty() ? Currency() : Currency::DeTextoXml(t).value_or(Currency::DeInteiro(-1));
    }

private:
    struct LiberaDoc {
        void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
    };
    struct LiberaContexto {
        void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
    };
    struct LiberaObjeto {
        void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
    };

    std::unique_ptr<xmlXPathObject, LiberaObjeto> Avalia(const QByteArray& e) const {
        return std::unique_ptr<xmlXPathObject, LiberaObjeto>(
            xmlXPathEvalExpression(BAD_CAST e.constData(), m_ctx.get()));
    }

    std::unique_ptr<xmlDoc, LiberaDoc> m_doc;
    // Declared after m_doc so that it is destroyed first: the context points into the document.
    std::unique_ptr<xmlXPathContext, LiberaContexto> m_ctx;
};

} // namespace velk::teste
