/*
 * Signs fiscal XML with an enveloped signature, checks such signatures and validates documents
 * against an XSD, working on libxml2 trees. Assinar cleans and parses the text, drops a signature
 * it finds and hands the tree to AssinarArvore, which digests the target, completes a signature
 * template in a small document of its own and copies it in. AssinarDocumento and ValidarDocumento
 * skip the parse when ArvoreComoLida shows that the caller's tree equals what its text would parse
 * to. Assinar keeps its last text and tree so that Validar can reuse them. Hashes, the certificate
 * and the canonicalisation mode come from the FpDFeSSL facade, while compiled schemas sit in one
 * cache for the whole process.
 */
#include "UFisDFeXsLibXml2.h"

#include "UFisAssinatura.h"
#include "UFisDFeException.h"
#include "UFisSerializa.h"
#include "UFisXml.h"

#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <filesystem>
#include <libxml/c14n.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <map>
#include <mutex>

namespace velk {

namespace {

const char* const kNamespaceDSig = "http://www.w3.org/2000/09/xmldsig#";
const QString kFalhaInterpretar =
    QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\"");
const QString kFalhaRaiz = QStringLiteral("Erro: Falha ao localizar o nó Raiz");
const QString kFalhaNoAssinatura = QStringLiteral("Erro: Falha ao localizar o nó de Assinatura");

// Makes a stateless deleter from a libxml2 free function given at compile time, so these
// unique_ptr types carry no function pointer of their own.
template <auto Libera> struct Liberador {
    template <class T> void operator()(T* p) const noexcept { Libera(p); }
};
// Needs its own deleter because xmlFree is a function-pointer variable in libxml2, not a function,
// and so cannot be a template argument of Liberador.
struct LiberaXmlChar {
    void operator()(xmlChar* p) const noexcept { xmlFree(p); }
};
using XmlTexto = std::unique_ptr<xmlChar, LiberaXmlChar>;
using XmlBufferPtr = std::unique_ptr<xmlBuffer, Liberador<xmlBufferFree>>;
using SchemaPtr = std::shared_ptr<xmlSchema>;
using SchemaParserPtr = std::unique_ptr<xmlSchemaParserCtxt, Liberador<xmlSchemaFreeParserCtxt>>;
using SchemaValidPtr = std::unique_ptr<xmlSchemaValidCtxt, Liberador<xmlSchemaFreeValidCtxt>>;

// Text + " --> " + libxml2's last error code and message, when there is one.
QString MsgErroLibXml2(const QString& texto) {
    // The last error belongs to the calling thread and stays until it is reset or overwritten.
    // Code that wants its own error here calls xmlResetLastError before the operation, as Obter
    // and ValidarArvore do.
    const xmlError* erro = xmlGetLastError();
    if (!erro || erro->code == XML_ERR_OK)
        return texto;
    QString r = texto + QStringLiteral(" --> ") + QString::number(erro->code);
    if (erro->message)
        r += QStringLiteral(" - ") + QString::fromUtf8(erro->message);
    return r;
}

// libxml2 reports through xmlGetLastError; nothing goes to stderr.
void SemSaida(void*, xmlErrorPtr) {}

// Drops what comes before the first colon: "nfe:infNFe" gives "infNFe", and "infNFe" comes back
// whole. libxml2 keeps the prefix outside the node name, so searches must use this part.
QString ParteLocal(const QString& nome) {
    const qsizetype p = nome.indexOf(u':');
    return (p >= 0 ? nome.mid(p + 1) : nome).trimmed();
}

bool NomeIgual(const xmlNode* no, const QByteArray& nome) {
    return no->name && nome == reinterpret_cast<const char*>(no->name);
}

// With a null `ns` the namespace is ignored; with one given, an element that has no namespace does
// not match.
bool ElementoCasa(const xmlNode* no, const QByteArray& nome, const char* ns) {
    if (no->type != XML_ELEMENT_NODE || !NomeIgual(no, nome))
        return false;
    if (!ns)
        return true;
    return no->ns && no->ns->href && qstrcmp(reinterpret_cast<const char*>(no->ns->href), ns) == 0;
}

// The node itself when the name is empty or it matches; otherwise the first
// match among its descendants in document order.
xmlNodePtr LocalizarElemento(xmlNodePtr no, const QString& nome, const char* ns = nullptr) {
    if (!no)
        return nullptr;
    const QByteArray local = nome.trimmed().toUtf8();
    if (local.isEmpty() || ElementoCasa(no, local, ns))
        return no;
    // Walks without recursion, so deep nesting costs no stack. Each node is tested before its
    // children, which gives document order.
    xmlNodePtr atual = no->children;
    while (atual) {
        if (ElementoCasa(atual, local, ns))
            return atual;
        // Descends into elements and nothing else. The children of an entity reference point to
        // the declaration of the entity, outside this subtree, and climbing from there would not
        // lead back to `no`.
        if (atual->children && atual->type == XML_ELEMENT_NODE) {
            atual = atual->children;
            continue;
        }
        // At the end of a sibling list, climbs to the nearest ancestor that still has a next
        // sibling. Coming back to `no` ends the search, so the siblings of the starting node are
        // not visited.
        while (atual && !atual->next) {
            atual = atual->parent;
            if (atual == no)
                return nullptr;
        }
        if (atual)
            atual = atual->next;
    }
    return nullptr;
}

bool EhAssinatura(const xmlNode* no) {
    return ElementoCasa(no, QByteArrayLiteral("Signature"), kNamespaceDSig);
}

// Looks first beside infElement. When that element exists, the answer comes from its siblings
// alone, even if it is null; the places around the root are tried when no name is given or no
// element has it.
xmlNodePtr LocalizarAssinatura(xmlDocPtr doc, const QString& infElement) {
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        return nullptr;
    xmlNodePtr elemento = nullptr;
    xmlNodePtr pai = nullptr;
    const QString local = ParteLocal(infElement);
    if (!local.isEmpty()) {
        elemento = LocalizarElemento(raiz, local);
        if (elemento && NomeIgual(elemento, local.toUtf8()) && elemento->parent &&
            elemento->parent->type == XML_ELEMENT_NODE && elemento->parent->name &&
            elemento->parent->name[0] != 0)
            pai = elemento->parent;
    }
    // Goes backwards from the parent's last child and stops at the element. With children infNFe,
    // Signature A, Signature B the result is B, and a signature placed before infNFe is not
    // returned.
    if (pai) {
        for (xmlNodePtr n = pai->last; n && n != elemento; n = n->prev)
            if (EhAssinatura(n))
                return n;
        return nullptr;
    }
    // Reached when the element is the root: its parent is the document node, so the signature is
    // looked for among the nodes that follow the root.
    if (elemento) {
        for (xmlNodePtr n = elemento->next; n; n = n->next)
            if (EhAssinatura(n))
                return n;
        return nullptr;
    }
    if (raiz->last && EhAssinatura(raiz->last))
        return raiz->last;
    for (xmlNodePtr n = raiz->next; n; n = n->next)
        if (EhAssinatura(n))
            return n;
    return nullptr;
}

// What a reference selects: the subtree of `raiz`, seen in its document, so
// that the namespaces and xml: attributes it inherits are rendered as a
// verifier renders them.
struct Selecao {
    xmlNodePtr raiz = nullptr;
};

// Callback of xmlC14NExecute, where 1 means the node is rendered. A namespace node is really an
// xmlNs behind the cast: its type can be read, but it has no parent field, so the climb has to
// start from `pai`.
int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    const xmlNodePtr raiz = static_cast<const Selecao*>(dados)->raiz;
    // Namespace and attribute nodes belong to the element they are given with.
    xmlNodePtr n = no;
    if (!n || n->type == XML_NAMESPACE_DECL || n->type == XML_ATTRIBUTE_NODE)
        n = pai;
    // Climbs to the top for a node outside the subtree, so the cost of each call grows with the
    // depth of the node.
    for (; n; n = n->parent)
        if (n == raiz)
            return 1;
    return 0;
}

// Takes the enveloped signature out of the tree while a reference that
// contains it is canonicalised, and puts it back where it was.
class SemAssinatura {
public:
    // When the signature is null or lies outside `alvo`, the fields stay null, the tree is not
    // touched and the destructor does nothing.
    SemAssinatura(xmlNodePtr assinatura, xmlNodePtr alvo) {
        if (!assinatura || !Contem(alvo, assinatura))
            return;
        // The neighbours are noted before the unlink, since xmlUnlinkNode clears the parent and
        // sibling pointers of the node.
        FAssinatura = assinatura;
        FPai = assinatura->parent;
        FAnterior = assinatura->prev;
        FSeguinte = assinatura->next;
        xmlUnlinkNode(assinatura);
    }
    // Also runs when canonicalisation throws, so the tree gets its signature back on that path
    // too. The nodes noted in the constructor must still be alive and in place at that point.
    ~SemAssinatura() {
        if (!FAssinatura)
            return;
        // One neighbour is enough to restore the position: the previous one if there was one,
        // otherwise the next one. With neither, the signature was the sole child and goes back
        // under its parent.
        if (FAnterior)
            xmlAddNextSibling(FAnterior, FAssinatura);
        else if (FSeguinte)
            xmlAddPrevSibling(FSeguinte, FAssinatura);
        else
            xmlAddChild(FPai, FAssinatura);
    }
    // A copy would link the same node into the tree a second time when destroyed.
    SemAssinatura(const SemAssinatura&) = delete;
    SemAssinatura& operator=(const SemAssinatura&) = delete;

private:
    // `alvo` none: the whole document.
    static bool Contem(xmlNodePtr alvo, xmlNodePtr no) {
        if (!alvo)
            return true;
        // The climb starts at the node itself, so a target that is the signature also counts as
        // containing it.
        for (xmlNodePtr n = no; n; n = n->parent)
            if (n == alvo)
                return true;
        return false;
    }
    xmlNodePtr FAssinatura = nullptr, FPai = nullptr, FAnterior = nullptr, FSeguinte = nullptr;
};

// Canonical form of a reference's target: a node (none or the root: the whole
// document), without the enveloped signature.
QByteArray CanonizarNo(xmlDocPtr doc, xmlNodePtr no, xmlNodePtr assinatura, TSSLC14NMode modo) {
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        throw EFisDFeException(kFalhaRaiz);
    // A null node makes xmlC14NExecute run without the callback, which spares a climb to the root
    // for each node of the document.
    if (no == raiz)
        no = nullptr;
    // Must exist before the canonicalisation starts and lasts until the function returns. With a
    // null `assinatura` nothing is removed, which is how a tree without a signature, or SignedInfo
    // itself, is canonicalised.
    SemAssinatura semAssinatura(assinatura, no);
    Selecao selecao{no};
    // Any mode other than cmC14N_EXCLUSIVE means inclusive Canonical XML 1.0.
    const int modoC14N = modo == cmC14N_EXCLUSIVE ? XML_C14N_EXCLUSIVE_1_0 : XML_C14N_1_0;
    XmlBufferPtr buffer(xmlBufferCreate());
    xmlOutputBufferPtr saida =
        buffer ? xmlOutputBufferCreateBuffer(buffer.get(), nullptr) : nullptr;
    if (!saida)
        throw EFisDFeException(QStringLiteral("Erro ao aplicar transformação C14N"));
    // The null and the 0 mean no list of inclusive prefixes and no comments in the output.
    // `selecao` is passed in both cases, but is read by Visivel alone.
    const int r =
        xmlC14NExecute(doc, no ? Visivel : nullptr, &selecao, modoC14N, nullptr, 0, saida);
    // Closing flushes what is still pending into `buffer`, so the length and content must not be
    // read before this.
    xmlOutputBufferClose(saida);
    // An empty result is treated as a failure as well, so that no digest is ever taken of nothing.
    if (r < 0 || xmlBufferLength(buffer.get()) <= 0)
        throw EFisDFeException(QStringLiteral("Erro ao aplicar transformação C14N"));
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                      xmlBufferLength(buffer.get()));
}

QByteArray CanonizarElemento(xmlDocPtr doc, const QString& nome, xmlNodePtr assinatura,
                             TSSLC14NMode modo) {
    // An empty name selects the whole document. Otherwise the first element with that local name
    // is taken, whatever its namespace, and a missing one throws instead of falling back to the
    // document.
    const QString local = ParteLocal(nome);
    if (local.isEmpty())
        return CanonizarNo(doc, nullptr, assinatura, modo);
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        throw EFisDFeException(kFalhaRaiz);
    xmlNodePtr elemento = LocalizarElemento(raiz, local);
    if (!elemento)
        throw EFisDFeException(kFalhaNoAssinatura);
    return CanonizarNo(doc, elemento, assinatura, modo);
}

// The signature template in a small document of its own, under an envelope
// that carries what the place where it goes passes on (namespaces in scope,
// and xml: attributes for Canonical XML 1.0): its SignedInfo canonicalises
// there exactly as it will in the document, without walking the whole document.
struct Modelo {
    // Owns the tree that `assinatura` points into, so the pointer is valid just as long as this
    // member lives.
    XmlDocPtr doc;
    xmlNodePtr assinatura = nullptr;
};

// Parses the template inside a plain envelope element, then copies onto that envelope what the
// ancestors of `destino` have in scope. The template inherits it from there, as it will from its
// final parent.
Modelo MontarModelo(const QString& modelo, xmlNodePtr destino, TSSLC14NMode modo) {
    Modelo m;
    m.doc =
        CarregaXmlSeguro(QByteArrayLiteral("<a>") + modelo.toUtf8() + QByteArrayLiteral("</a>"));
    xmlNodePtr envelope = xmlDocGetRootElement(m.doc.get());
    for (xmlNodePtr n = envelope ? envelope->children : nullptr; n && !m.assinatura; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            m.assinatura = n;
    if (!m.assinatura)
        throw EFisDFeException(QStringLiteral("Erro ao selecionar os elementos do XML."));
    // Goes from `destino` outwards to the root, nearest first. That order matters, because the
    // first declaration met is the one kept.
    for (xmlNodePtr ancestral = destino; ancestral && ancestral->type == XML_ELEMENT_NODE;
         ancestral = ancestral->parent) {
        for (xmlNsPtr ns = ancestral->nsDef; ns; ns = ns->next) {
            // A prefix already on the envelope came from a nearer element, which hides the outer
            // one. If `destino` binds the default namespace to A and the root binds it to B, A
            // stays. xmlStrEqual treats two null prefixes as equal, so the default namespace
            // follows the same rule.
            bool declarado = false;
            for (xmlNsPtr d = envelope->nsDef; d && !declarado; d = d->next)
                declarado = xmlStrEqual(d->prefix, ns->prefix);
            if (!declarado)
                xmlNewNs(envelope, ns->href, ns->prefix);
        }
        // Exclusive canonicalisation does not bring in xml: attributes from ancestors, so copying
        // them is needed for the inclusive form alone.
        if (modo == cmC14N_EXCLUSIVE)
            continue;
        // Copies attributes such as xml:lang and skips those without the xml namespace.
        // xmlHasNsProp again lets the nearest ancestor win.
        for (xmlAttrPtr a = ancestral->properties; a; a = a->next) {
            if (!a->ns || !xmlStrEqual(a->ns->href, XML_XML_NAMESPACE) ||
                xmlHasNsProp(envelope, a->name, XML_XML_NAMESPACE))
                continue;
            XmlTexto valor(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
            xmlSetNsProp(envelope, xmlSearchNsByHref(m.doc.get(), envelope, XML_XML_NAMESPACE),
                         a->name, valor.get());
        }
    }
    return m;
}

// Sets the text of the first descendant with that name. xmlNodeSetContent expects its argument
// already escaped; the values passed here are Base64, which has no character that needs escaping.
void DefinirConteudo(xmlNodePtr assinatura, const char* elemento, const QByteArray& valor) {
    xmlNodePtr no = LocalizarElemento(assinatura, QString::fromLatin1(elemento));
    // LocalizarElemento may return its starting node, and writing there would replace the whole
    // signature with a text.
    if (!no || no == assinatura)
        throw EFisDFeException(QStringLiteral("Node %1 não encontrado").arg(elemento));
    xmlNodeSetContent(no, reinterpret_cast<const xmlChar*>(valor.constData()));
}

// Joins the text of the node and its descendants. A missing node and an empty one both give an
// empty array, so callers test the result and not the node.
QByteArray Conteudo(xmlNodePtr no) {
    if (!no)
        return {};
    XmlTexto texto(xmlNodeGetContent(no));
    return texto ? QByteArray(reinterpret_cast<const char*>(texto.get())) : QByteArray();
}

// An absent attribute and an empty one give the same empty result. VerificarAssinatura therefore
// reads a Reference without URI as a reference to the whole document.
QByteArray Atributo(xmlNodePtr no, const char* nome) {
    if (!no)
        return {};
    XmlTexto texto(xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome)));
    return texto ? QByteArray(reinterpret_cast<const char*>(texto.get())) : QByteArray();
}

QByteArray Serializar(xmlDocPtr doc) {
    try {
        // XML_SAVE_NO_EMPTY asks for a start and an end tag even where an element has no content.
        return SerializaDocumento(doc, XML_SAVE_NO_EMPTY);
    } catch (const EFisXmlException&) {
        throw EFisDFeException(MsgErroLibXml2(QStringLiteral("Erro ao gravar o XML")));
    }
}

QByteArray SemQuebras(QByteArray texto) {
    // Removing single bytes cannot split a character, as each byte of a multibyte UTF-8 sequence
    // is 0x80 or above.
    texto.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return texto;
}

// Whether a text or attribute value comes back unchanged from its text as
// the signer makes it: no line break (the signer takes them out of the text),
// no character the parser refuses.
bool ValorRelido(const xmlChar* valor, bool atributo) {
    if (!valor)
        return true;
    for (const xmlChar* c = valor; *c; ++c) {
        // Tab is the one control character accepted in text. Attributes may also hold line breaks,
        // because libxml2 writes those as character references, which SemQuebras does not remove:
        // a line feed between a and b is refused in text and accepted in an attribute.
        if (*c < 0x20 && *c != '\t' && !(atributo && (*c == '\n' || *c == '\r')))
            return false;
        // U+FFFE and U+FFFF are no XML characters.
        if (c[0] == 0xEF && c[1] == 0xBF && (c[2] == 0xBE || c[2] == 0xBF))
            return false;
    }
    return true;
}

// Whether the tree is what the parser makes of its own text with the line
// breaks taken out: elements, attributes without namespace, plain text and
// CDATA sections. An element without namespace takes the default namespace in
// scope, as the parser gives it.
bool ArvoreComoLida(xmlDocPtr doc) {
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    // The root must be the sole child of the document, so a comment, a processing instruction or a
    // DTD beside it gives false.
    if (!raiz || doc->children != raiz || raiz->next)
        return false;
    xmlNodePtr no = raiz;
    for (;;) {
        switch (no->type) {
        case XML_ELEMENT_NODE: {
            // Looks up what the prefix means at this point of the text. A namespace pointer whose
            // prefix is undeclared here, or bound to another address, would read back differently,
            // so the tree is refused.
            xmlNsPtr emEscopo = xmlSearchNs(doc, no, no->ns ? no->ns->prefix : nullptr);
            if (no->ns && (!emEscopo || !xmlStrEqual(emEscopo->href, no->ns->href)))
                return false;
            // Writes to the caller's tree: the element now points to the declaration in scope,
            // which may give a default namespace to one that had none. The change stays even if a
            // later node makes the result false.
            no->ns = emEscopo;
            for (xmlAttrPtr a = no->properties; a; a = a->next) {
                if (a->ns)
                    return false;
                // An attribute value may be split over several text nodes. An entity reference
                // among them gives false.
                for (xmlNodePtr v = a->children; v; v = v->next)
                    if (v->type != XML_TEXT_NODE || !ValorRelido(v->content, true))
                        return false;
            }
            break;
        }
        case XML_TEXT_NODE:
            // libxml2 writes a text node named "textnoenc" without escaping, so its content could
            // come back as markup.
            if (xmlStrEqual(no->name, BAD_CAST "textnoenc") || !ValorRelido(no->content, false))
                return false;
            break;
        case XML_CDATA_SECTION_NODE:
            // The sequence that closes a CDATA section cannot stand inside one, so such a node
            // would not come back as a single section.
            if (!ValorRelido(no->content, false) ||
                (no->content && xmlStrstr(no->content, BAD_CAST "]]>")))
                return false;
            break;
        // Comments, processing instructions, entity references and other kinds of node end up
        // here.
        default:
            return false;
        }
        if (no->type == XML_ELEMENT_NODE && no->children) {
            no = no->children;
            continue;
        }
        // Climbs until a next sibling turns up. Arriving at the root means that the whole tree was
        // visited, and a root without children gets there at once.
        while (no != raiz && !no->next)
            no = no->parent;
        if (no == raiz)
            return true;
        no = no->next;
    }
}

// Accepts just characters that are written as they are, so text and tree show the same value. An
// empty value passes and a null one does not.
bool TextoLiteral(const xmlChar* valor) {
    if (!valor)
        return false;
    for (const xmlChar* c = valor; *c; ++c)
        if (!(std::isalnum(*c) || *c == '.' || *c == '-' || *c == '_' || *c == '#' || *c == ':'))
            return false;
    return true;
}

// The reference Assinar reads from the text (the first IdAttr attribute after
// docElement's start tag), taken from the tree where the text can only give
// that: docElement the root, without attributes of its own, and its first
// child an element whose first attribute is IdAttr with a value that needs no
// escaping.
bool UriDaArvore(xmlDocPtr doc, const QString& docElement, const QString& IdAttr, QString& uri) {
    // `uri` is assigned on success alone; each false return leaves it untouched and sends
    // AssinarDocumento's caller to the text path.
    const QByteArray atributo = IdAttr.isEmpty() ? QByteArrayLiteral("Id") : IdAttr.toUtf8();
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz || raiz->properties || (raiz->ns && raiz->ns->prefix) ||
        (!docElement.isEmpty() && !NomeIgual(raiz, docElement.toUtf8())))
        return false;
    // A single equals sign in the address of a namespace declared on the root is enough to give up
    // this shortcut.
    for (xmlNsPtr ns = raiz->nsDef; ns; ns = ns->next)
        if (ns->href && xmlStrstr(ns->href, BAD_CAST "="))
            return false;
    xmlNodePtr filho = raiz->children;
    // The casts work because xmlAttr and xmlNode begin with the same fields, the name among them.
    // A namespace declared on the child is refused too, as libxml2 writes declarations ahead of
    // the attributes.
    if (!filho || filho->type != XML_ELEMENT_NODE || filho->nsDef || !filho->properties ||
        filho->properties->ns ||
        !NomeIgual(reinterpret_cast<xmlNodePtr>(filho->properties), atributo))
        return false;
    XmlTexto valor(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(filho->properties)));
    if (!TextoLiteral(valor.get()))
        return false;
    uri = QString::fromLatin1(reinterpret_cast<const char*>(valor.get()));
    return true;
}

// Compiled schemas by file and modification time: compiling the NF-e set
// costs far more than validating one document. A compiled schema is read-only
// and shared by the validations of every thread.
class CacheSchemas {
public:
    // The language initialises a local static once, even if several threads make the first call
    // together.
    static CacheSchemas& Instancia() {
        static CacheSchemas cache;
        return cache;
    }

    // A compiled schema, or none with MsgErro filled.
    SchemaPtr Obter(const QString& arquivo, QString& MsgErro) {
        const QString chave = QFileInfo(arquivo).absoluteFilePath();
        // With an error code the call does not throw. If the time cannot be read, the schema
        // parser below is left to report the file.
        std::error_code erro;
        const auto modificado =
            std::filesystem::last_write_time(std::filesystem::path(arquivo.toStdU16String()), erro);
        // Held during compilation too, so threads that ask for the same new schema together
        // compile it once while the others wait. A caller wanting a different schema also waits.
        std::lock_guard trava(FMutex);
        auto it = FSchemas.find(chave);
        // Tests for an equal time, not a newer one, so putting an older file back also causes a
        // new compilation.
        if (it != FSchemas.end() && it->second.modificado == modificado)
            return it->second.schema;

        // Clears an error left by earlier work on this thread, which MsgErroLibXml2 would
        // otherwise report as the cause of a failure here.
        xmlResetLastError();
        SchemaParserPtr parser(xmlSchemaNewParserCtxt(QFile::encodeName(arquivo).constData()));
        if (!parser) {
            MsgErro = MsgErroLibXml2(QStringLiteral(
                "Error: não foi possivel criar um contexto de validação para o Schema"));
            return nullptr;
        }
        xmlSchemaSetParserStructuredErrors(parser.get(), SemSaida, nullptr);
        // Shared ownership lets a validation already running keep its schema after the entry below
        // is replaced by a newer one.
        SchemaPtr schema(xmlSchemaParse(parser.get()), xmlSchemaFree);
        if (!schema) {
            MsgErro = MsgErroLibXml2(QStringLiteral("Erro: Schema inválido"));
            return nullptr;
        }
        // Reached for compiled schemas alone: a failure is not cached, so the next call tries the
        // file again.
        FSchemas[chave] = {modificado, schema};
        return schema;
    }

private:
    struct Entrada {
        std::filesystem::file_time_type modificado;
        SchemaPtr schema;
    };
    // Guards FSchemas, which is read and changed while it is held. The schemas themselves are used
    // outside the lock.
    std::mutex FMutex;
    std::map<QString, Entrada> FSchemas;
};

// Validates a tree against a schema file (compiled once).
bool ValidarArvore(xmlDocPtr doc, const QString& ArqSchema, QString& MsgErro) {
    // xmlDocGetRootElement accepts a null document, so this covers both no tree and a tree without
    // a root.
    if (!xmlDocGetRootElement(doc)) {
        MsgErro = MsgErroLibXml2(kFalhaInterpretar);
        return false;
    }

    SchemaPtr schema = CacheSchemas::Instancia().Obter(ArqSchema, MsgErro);
    if (!schema)
        return false;

    // Compiling may have left a warning as the last error; it must not appear in the message about
    // the document.
    xmlResetLastError();
    SchemaValidPtr validacao(xmlSchemaNewValidCtxt(schema.get()));
    if (!validacao) {
        MsgErro = MsgErroLibXml2(
            QStringLiteral("Erro: Não foi possivel criar um contexto para o Schema"));
        return false;
    }
    xmlSchemaSetValidStructuredErrors(validacao.get(), SemSaida, nullptr);
    // Zero means valid. A positive result is a validation error and a negative one an internal
    // failure, and both lead to the message below. Without the option that adds default attributes
    // the tree is not changed, so it can be validated again.
    if (xmlSchemaValidateDoc(validacao.get(), doc) == 0)
        return true;
    // Gives the last problem found, not the first. With an empty prefix text the message starts at
    // the arrow, followed by code and description.
    MsgErro = MsgErroLibXml2(QString());
    if (MsgErro.isEmpty())
        MsgErro = QStringLiteral("Erro indefinido, ao validar o Documento com o Schema");
    return false;
}

// Frees the facade's certificate when a check ends, so the shop's own is
// loaded again by the next operation that needs it.
class DescarregaAoSair {
public:
    explicit DescarregaAoSair(TDFeSSL& ssl) : FSSL(ssl) {}
    // An exception that left a destructor would end the program, so a failure to unload is dropped
    // and the result of the check stands.
    ~DescarregaAoSair() {
        try {
            FSSL.DescarregarCertificado();
        } catch (...) {
        }
    }
    DescarregaAoSair(const DescarregaAoSair&) = delete;
    DescarregaAoSair& operator=(const DescarregaAoSair&) = delete;

private:
    // A reference, not a copy, so the facade must outlive this object.
    TDFeSSL& FSSL;
};

} // namespace

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& ADFeSSL) : TDFeSSLXmlSignClass(ADFeSSL) {
    IniciaLibXml();
}

// Overwrites both arguments whatever they hold on entry.
void TDFeSSLXmlSignLibXml2::FixarPadroesAssinatura(QString& SignatureNode,
                                                   QString& SelectionNamespaces) {
    SignatureNode = QStringLiteral("Signature");
    SelectionNamespaces = QString::fromLatin1(kNamespaceDSig);
}

// Returns the signed text and throws on failure. The reference is read from the cleaned text, the
// digest comes from the tree parsed from that same text, and the result keeps the declaration
// style of the input.
QByteArray TDFeSSLXmlSignLibXml2::Assinar(const QByteArray& ConteudoXML, const QString& docElement,
                                          const QString& infElement, const QString& SignatureNode,
                                          const QString& SelectionNamespaces,
                                          const QString& IdSignature, const QString& IdAttr,
                                          const QString& IdSignatureValue) {
    QString noAssinatura = SignatureNode, namespaces = SelectionNamespaces;
    FixarPadroesAssinatura(noAssinatura, namespaces);
    // Emptied before anything can throw, so that a failed signing does not leave the pair of an
    // earlier document behind.
    FUltimoAssinado.clear();
    FUltimoDocumento.reset();

    const bool declaraUtf8 = DeclaraUtf8(ConteudoXML);
    // Text that does not declare UTF-8 has its declaration replaced for the parser. The added one
    // is taken off the result again further down, so such a caller gets text without a
    // declaration.
    QByteArray texto = declaraUtf8
                           ? ConteudoXML
                           : QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                                 RemoverDeclaracaoXML(ConteudoXML);
    // The signed text carries no line breaks; they go before the digest is
    // taken, so that the signature covers the text as it is delivered.
    texto = SemQuebras(texto);

    const QString uri = ObterURIReferencia(QString::fromUtf8(texto), docElement, IdAttr);

    XmlDocPtr doc;
    try {
        doc = CarregaXmlSeguro(texto);
    } catch (const EFisXmlException&) {
        throw EFisDFeException(MsgErroLibXml2(kFalhaInterpretar));
    }

    // The old signature has to go before the digest is taken; otherwise signing twice would cover
    // the first signature and leave both in the document. An unlinked node no longer belongs to
    // the document, hence the explicit free.
    if (xmlNodePtr anterior = LocalizarAssinatura(doc.get(), infElement)) {
        xmlUnlinkNode(anterior);
        xmlFreeNode(anterior);
    }

    QByteArray resultado =
        AssinarArvore(doc.get(), uri, docElement, infElement, IdSignature, IdSignatureValue);
    if (!declaraUtf8)
        resultado = RemoverDeclaracaoXML(resultado);
    // The tree is exactly what the text parses to: a validation of this very
    // text right after signing uses it instead of parsing the text again.
    FUltimoAssinado = resultado;
    // The shared_ptr takes over the tree together with xmlFreeDoc, so the header can hold it with
    // no more than a forward declaration of the struct.
    FUltimoDocumento = std::shared_ptr<xmlDoc>(doc.release(), xmlFreeDoc);
    return resultado;
}

// The order is fixed by what covers what: the digest is taken before the signature enters the
// tree, DigestValue is filled before SignedInfo is canonicalised, and SignatureValue and the
// certificate come later because they lie outside SignedInfo.
QByteArray TDFeSSLXmlSignLibXml2::AssinarArvore(xmlDocPtr doc, const QString& uri,
                                                const QString& docElement,
                                                const QString& infElement,
                                                const QString& IdSignature,
                                                const QString& IdSignatureValue) {
    const TSSLC14NMode modo = FpDFeSSL.SSLC14NMode();
    // No signature is passed for removal because both callers make sure that LocalizarAssinatura
    // finds none in the tree.
    const QByteArray entradaDigest = uri.isEmpty()
                                         ? CanonizarNo(doc, nullptr, nullptr, modo)
                                         : CanonizarElemento(doc, infElement, nullptr, modo);

    // An empty docElement gives the root, as LocalizarElemento returns its starting node for an
    // empty name.
    xmlNodePtr destino = LocalizarElemento(xmlDocGetRootElement(doc), ParteLocal(docElement));
    if (!destino)
        throw EFisDFeException(QStringLiteral("Nenhum elemento encontrado"));
    const Modelo modelo =
        MontarModelo(MontarElementoAssinatura(uri, true, IdSignature, FpDFeSSL.SSLDgst(),
                                              IdSignatureValue, modo == cmC14N_EXCLUSIVE),
                     destino, modo);

    DefinirConteudo(modelo.assinatura, "DigestValue",
                    FpDFeSSL.CalcHash(entradaDigest, FpDFeSSL.SSLDgst(), outBase64, false));
    xmlNodePtr signedInfo = LocalizarElemento(modelo.assinatura, QStringLiteral("SignedInfo"));
    if (!signedInfo || signedInfo == modelo.assinatura)
        throw EFisDFeException(QStringLiteral("Node SignedInfo não encontrado"));
    // The bytes signed here must equal those a verifier gets from the finished document. The
    // envelope built by MontarModelo provides that, so changing what it copies would invalidate
    // signatures.
    const QByteArray canonicoSignedInfo = CanonizarNo(modelo.doc.get(), signedInfo, nullptr, modo);
    DefinirConteudo(modelo.assinatura, "SignatureValue",
                    FpDFeSSL.CalcHash(canonicoSignedInfo, FpDFeSSL.SSLDgst(), outBase64, true));
    DefinirConteudo(modelo.assinatura, "X509Certificate",
                    FpDFeSSL.DadosCertificado().DERBase64().toLatin1());

    // A deep copy that belongs to `doc`: the template's tree is freed on return, so its nodes
    // cannot simply be moved.
    xmlNodePtr assinatura = xmlDocCopyNode(modelo.assinatura, doc, 1);
    if (!assinatura)
        throw EFisDFeException(QStringLiteral("Erro ao selecionar os elementos do XML."));
    xmlAddChild(destino, assinatura);
    // The serialiser adds line breaks of its own, such as the one after the XML declaration, and
    // these are taken out here.
    return SemQuebras(Serializar(doc));
}

// False means nothing was signed and the caller should use the text path; errors during signing
// itself are thrown. ArvoreComoLida is tested before LocalizarAssinatura because it settles the
// namespaces that the latter compares.
bool TDFeSSLXmlSignLibXml2::AssinarDocumento(xmlDocPtr Documento, const QString& docElement,
                                             const QString& infElement, QByteArray& Assinado,
                                             const QString& /*SignatureNode*/,
                                             const QString& /*SelectionNamespaces*/,
                                             const QString& IdSignature, const QString& IdAttr,
                                             const QString& IdSignatureValue) {
    // This back end always signs into Signature of the XML Signature namespace.
    QString uri;
    // A tree already signed keeps the text path, which drops the old signature.
    if (!Documento || !ArvoreComoLida(Documento) ||
        !UriDaArvore(Documento, docElement, IdAttr, uri) ||
        LocalizarAssinatura(Documento, infElement))
        return false;
    // The tree belongs to the caller: nothing of it is kept for Validar.
    FUltimoAssinado.clear();
    FUltimoDocumento.reset();
    // Changes the caller's tree: the new Signature stays in it as the last child of docElement, so
    // a second call on the same tree finds it and returns false.
    Assinado = AssinarArvore(Documento, uri, docElement, infElement, IdSignature, IdSignatureValue);
    return true;
}

bool TDFeSSLXmlSignLibXml2::Validar(const QByteArray& ConteudoXML, const QString& ArqSchema,
                                    QString& MsgErro) {
    MsgErro.clear();
    std::shared_ptr<xmlDoc> doc;
    // Needs byte for byte equality with the last signed text; a single different character leads
    // to a normal parse.
    if (FUltimoDocumento && ConteudoXML == FUltimoAssinado) {
        doc = FUltimoDocumento;
    } else {
        try {
            doc = CarregaXmlSeguro(ConteudoXML);
        } catch (const EFisXmlException&) {
            MsgErro = MsgErroLibXml2(kFalhaInterpretar);
            return false;
        }
    }
    return ValidarArvore(doc.get(), ArqSchema, MsgErro);
}

bool TDFeSSLXmlSignLibXml2::ValidarDocumento(xmlDocPtr Documento, const QString& ArqSchema,
                                             QString& MsgErro) {
    MsgErro.clear();
    // The direct route. ArvoreComoLida may adjust namespace pointers in the caller's tree, which
    // the schema check then relies on.
    if (Documento && ArvoreComoLida(Documento))
        return ValidarArvore(Documento, ArqSchema, MsgErro);
    // What the parser would make of it differs: its text is what counts.
    XmlDocPtr lido;
    try {
        // A null Documento goes in as empty text, so the parser decides what becomes of it.
        lido = CarregaXmlSeguro(Documento ? Serializar(Documento) : QByteArray());
    } catch (const EFisXmlException&) {
        MsgErro = MsgErroLibXml2(kFalhaInterpretar);
        return false;
    }
    return ValidarArvore(lido.get(), ArqSchema, MsgErro);
}

// Checks the digest first, which needs no certificate, and then the signature over SignedInfo with
// the certificate found in the document. Both must hold: the first ties the content to SignedInfo,
// the second ties SignedInfo to the key.
bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const QByteArray& ConteudoXML, QString& MsgErro,
                                                const QString& infElement,
                                                const QString& SignatureNode,
                                                const QString& SelectionNamespaces, const QString&,
                                                const QString&) {
    QString noAssinatura = SignatureNode, namespaces = SelectionNamespaces;
    FixarPadroesAssinatura(noAssinatura, namespaces);
    // Placed ahead of all the exits, so the certificate is unloaded after an early false and after
    // an exception too.
    DescarregaAoSair descarrega(FpDFeSSL);

    XmlDocPtr doc;
    try {
        doc = CarregaXmlSeguro(ConteudoXML);
    } catch (const EFisXmlException&) {
        MsgErro = MsgErroLibXml2(kFalhaInterpretar);
        return false;
    }
    if (!xmlDocGetRootElement(doc.get())) {
        MsgErro = kFalhaRaiz;
        return false;
    }
    xmlNodePtr assinatura = LocalizarAssinatura(doc.get(), infElement);
    if (!assinatura) {
        MsgErro = kFalhaNoAssinatura;
        return false;
    }

    // The signature is written out as text because AlgoritmoDaAssinatura works on text. The
    // algorithm it returns serves both hash checks below.
    XmlBufferPtr buffer(xmlBufferCreate());
    xmlNodeDump(buffer.get(), doc.get(), assinatura, 0, 0);
    const QByteArray textoAssinatura(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                                     xmlBufferLength(buffer.get()));
    const TSSLDgst digest = AlgoritmoDaAssinatura(textoAssinatura);
    const QByteArray uri =
        Atributo(LocalizarElemento(assinatura, QStringLiteral("Reference")), "URI");
    // By default fromBase64 skips characters outside its alphabet, so a value wrapped over several
    // lines decodes as well.
    const QByteArray digestValue = QByteArray::fromBase64(
        Conteudo(LocalizarElemento(assinatura, QStringLiteral("DigestValue"))));

    // The mode comes from the facade's setting and not from the document, so it has to be the one
    // the document was signed with.
    const TSSLC14NMode modo = FpDFeSSL.SSLC14NMode();
    // Here the signature is in the tree and must not take part in its own digest. CanonizarNo
    // lifts it out and restores it before returning, so the lookups below still find it in place.
    const QByteArray entrada = uri.isEmpty()
                                   ? CanonizarNo(doc.get(), nullptr, assinatura, modo)
                                   : CanonizarElemento(doc.get(), infElement, assinatura, modo);
    if (digestValue.isEmpty() || !FpDFeSSL.ValidarHash(entrada, digest, digestValue, false)) {
        MsgErro = QStringLiteral("DigestValue não confere. Conteúdo de \"") + infElement +
                  QStringLiteral("\" foi alterado");
        return false;
    }

    // Replaces the facade's certificate with the one from the signature for the check below, which
    // is why `descarrega` unloads it at the end.
    FpDFeSSL.CarregarCertificadoPublico(
        Conteudo(LocalizarElemento(assinatura, QStringLiteral("X509Certificate"))));
    xmlNodePtr signedInfo = LocalizarElemento(assinatura, QStringLiteral("SignedInfo"));
    if (!signedInfo || signedInfo == assinatura)
        throw EFisDFeException(kFalhaNoAssinatura);
    const QByteArray valorAssinatura = QByteArray::fromBase64(
        Conteudo(LocalizarElemento(assinatura, QStringLiteral("SignatureValue"))));
    if (valorAssinatura.isEmpty())
        return false;
    // SignedInfo is canonicalised in its place in the document, with the namespaces it inherits
    // there. The null signature matters: removing the Signature would take SignedInfo out with it.
    return FpDFeSSL.ValidarHash(CanonizarNo(doc.get(), signedInfo, nullptr, modo), digest,
                                valorAssinatura, true);
}

} // namespace velk
