#pragma once
// What the serializer is held to: libxml2's saver as the writer and the signer
// called it before they wrote their text directly, and libxml2 trees built from
// arbitrary bytes (shared by the comparison test and the fuzz target).
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <memory>
#include <vector>

namespace velk::teste {

// The saver's text of `doc` in UTF-8 with the saver's `opcoes`.
inline QByteArray TextoDoSalvadorLibxml2(xmlDocPtr doc, int opcoes) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
    xmlSaveCtxtPtr salvar = buffer ? xmlSaveToBuffer(buffer.get(), "UTF-8", opcoes) : nullptr;
    if (!salvar)
        return QByteArray("<o salvador não abriu>");
    const long r = xmlSaveDoc(salvar, doc);
    xmlSaveClose(salvar);
    if (r < 0)
        return QByteArray("<o salvador falhou>");
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                      xmlBufferLength(buffer.get()));
}

using DocumentoXml = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// A document built by the bytes: elements (some empty) with text, attributes,
// namespace declarations and namespaced names, comments, processing
// instructions and CDATA; texts carry every character the saver escapes
// (& < > " ' CR LF TAB), control characters and characters beyond ASCII.
// `opcoes` gets the saver options the bytes choose (no declaration, no empty
// tags).
class ArvoreXmlDeBytes {
public:
    ArvoreXmlDeBytes(const std::uint8_t* dados, std::size_t tamanho)
        : m_p(dados), m_fim(dados + tamanho) {}

    DocumentoXml monta(int& opcoes) {
        const std::uint8_t cabeca = byte();
        opcoes = cabeca & (2 | 4); // soNoDecl, soNoEmpty
        // Without bit 128 only what the writers and the signer make (elements,
        // attributes, namespaces, text), which the serializer writes itself;
        // with it, node kinds it leaves to the saver. Bit 1: attribute values
        // in ASCII only (the serializer leaves others to the saver too).
        m_todosOsTipos = cabeca & 128;
        m_atributosAscii = cabeca & 1;
        DocumentoXml doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")), &xmlFreeDoc);
        if (cabeca & 8)
            doc->standalone = 1;
        if (cabeca & 16)
            doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        if (m_todosOsTipos && (cabeca & 32))
            xmlAddChild(reinterpret_cast<xmlNodePtr>(doc.get()),
                        xmlNewDocComment(doc.get(), texto().c()));
        xmlNodePtr raiz = xmlNewDocNode(doc.get(), nullptr, nome(), nullptr);
        xmlDocSetRootElement(doc.get(), raiz);
        preenche(doc.get(), raiz, 0);
        if (m_todosOsTipos && (cabeca & 64))
            xmlAddChild(
                reinterpret_cast<xmlNodePtr>(doc.get()),
                xmlNewDocPI(doc.get(), reinterpret_cast<const xmlChar*>("fim"), texto().c()));
        return doc;
    }

private:
    struct Texto {
        QByteArray bytes;
        const xmlChar* c() const { return reinterpret_cast<const xmlChar*>(bytes.constData()); }
    };

    std::uint8_t byte() { return m_p < m_fim ? *m_p++ : 0; }
    bool acabou() const { return m_p >= m_fim; }

    Texto texto() {
        // Pieces rather than raw bytes: the trees hold valid UTF-8 (they come
        // from QString), with anything else a document may carry.
        static const char* const pedacos[] = {
            "a",        "NOTA 1", " ",  "&",    "<",     ">",     "\"",           "'",
            "\r",       "\n",     "\t", "\r\n", "\x01",  "\x1f",  "\x7f",         "é",
            "ç",        "Ã",      "€",  "𝄞",    "]]>",   "&amp;", "&#13;",        "0,00",
            "\xc2\xa0", "--",     "?>", "=",    "xmlns", ":",     "\xef\xbb\xbf", "\x0b"};
        constexpr int quantos = sizeof pedacos / sizeof *pedacos;
        Texto t;
        for (int n = byte() % 8; n > 0; --n)
            t.bytes += pedacos[byte() % quantos];
        return t;
    }

    // An attribute value: ASCII only when the bytes ask so.
    Texto valor() {
        Texto t = texto();
        if (m_atributosAscii)
            for (char& c : t.bytes)
                if (static_cast<unsigned char>(c) >= 0x80)
                    c = '?';
        return t;
    }

    const xmlChar* nome() {
        static const char* const nomes[] = {"NFe",       "infNFe",     "det", "prod", "xProd", "a",
                                            "Signature", "SignedInfo", "b-c", "d.e",  "_f"};
        return reinterpret_cast<const xmlChar*>(nomes[byte() % (sizeof nomes / sizeof *nomes)]);
    }

    xmlNsPtr declaraNs(xmlNodePtr no) {
        static const char* const enderecos[] = {"http://www.portalfiscal.inf.br/nfe",
                                                "http://www.w3.org/2000/09/xmldsig#",
                                                "urn:x&y<z>",
                                                "urn:é",
                                                "",
                                                "urn:a'b"};
        static const char* const prefixos[] = {nullptr, "ds", "nfe", "p1", "xml"};
        const char* prefixo = prefixos[byte() % (sizeof prefixos / sizeof *prefixos)];
        const char* endereco = enderecos[byte() % (sizeof enderecos / sizeof *enderecos)];
        xmlNsPtr ns = xmlNewNs(no, reinterpret_cast<const xmlChar*>(endereco),
                               reinterpret_cast<const xmlChar*>(prefixo));
        if (ns)
            m_espacos.push_back(ns);
        return ns;
    }

    xmlNsPtr algumNs() {
        if (m_espacos.empty())
            return nullptr;
        return m_espacos[byte() % m_espacos.size()];
    }

    void preenche(xmlDocPtr doc, xmlNodePtr no, int profundidade) {
        const std::size_t espacosAntes = m_espacos.size();
        while (!acabou()) {
            switch (byte() % 11) {
            case 0:
                if (profundidade < 24) {
                    xmlNodePtr filho = xmlNewDocNode(doc, nullptr, nome(), nullptr);
                    xmlAddChild(no, filho);
                    preenche(doc, filho, profundidade + 1);
                }
                break;
            case 1:
            case 2:
                xmlAddChild(no, xmlNewDocText(doc, texto().c()));
                break;
            case 3:
                xmlNewProp(no, nome(), valor().c());
                break;
            case 4:
                declaraNs(no);
                break;
            case 5:
                xmlSetNs(no, algumNs());
                break;
            case 6:
                if (xmlNsPtr ns = algumNs())
                    xmlNewNsProp(no, ns, nome(), valor().c());
                break;
            case 7:
                if (m_todosOsTipos)
                    xmlAddChild(no, xmlNewDocComment(doc, texto().c()));
                break;
            case 8:
                if (m_todosOsTipos)
                    xmlAddChild(no, xmlNewDocPI(doc, nome(), texto().c()));
                break;
            case 9:
                if (m_todosOsTipos) {
                    const Texto t = texto();
                    xmlAddChild(no, xmlNewCDataBlock(doc, t.c(), int(t.bytes.size())));
                }
                break;
            default:
                // Declarations made here are out of scope past this element.
                m_espacos.resize(espacosAntes);
                return;
            }
        }
        m_espacos.resize(espacosAntes);
    }

    const std::uint8_t* m_p;
    const std::uint8_t* m_fim;
    std::vector<xmlNsPtr> m_espacos; // declared on this element or above it
    bool m_todosOsTipos = false;
    bool m_atributosAscii = false;
};

} // namespace velk::teste
