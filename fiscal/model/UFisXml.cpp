/*
 * Keeps libxml2 trees behind C++ wrappers that own their nodes: destroying a wrapper removes and
 * frees what it stands for, so the wrappers of a document must go before the document itself.
 * Input is parsed by Carrega, which refuses a DOCTYPE, and Assume makes the result current. Child
 * wrappers are made late, when the children are read, and `_private` leads from a libxml2 node
 * back to its wrapper. TFisXmlElemento builds trees without wrappers and hands over ownership when
 * a node joins a parent. Saving writes simple trees directly and leaves the others to libxml2's
 * saver.
 */
#include "UFisXml.h"
#include "UFisSerializa.h"

#include "UArquivoAtomico.h"
#include "UCaminhos.h"
#include "UCp1252.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <mutex>

namespace velk {

namespace {

const char* const kErroNulo = "XmlNode não pode ser nulo.";

struct LiberaXmlBuffer {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};
// Strings returned by libxml2 come from its own allocator and must go back through xmlFree, not
// delete.
struct LiberaXmlChar {
    void operator()(xmlChar* c) const { xmlFree(c); }
};
using XmlTexto = std::unique_ptr<xmlChar, LiberaXmlChar>;

// Entities stay references, no DTD is fetched, nothing goes to the network.
constexpr int kOpcoesLeitura = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

QString DeUtf8(const char* dados, qsizetype tamanho) {
    if (!dados)
        return {};
    // Borrows the memory of `dados` without copying it, which is enough for the decoding here; the
    // returned text has its own storage.
    const QByteArray bytes = QByteArray::fromRawData(dados, tamanho);
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for more input. One bad sequence sends the whole text to CP-1252: a lone byte E7 is then
    // read as ç.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8(bytes);
    if (utf8.hasError())
        return DeCp1252(QByteArray(dados, tamanho));
    return texto;
}

QString DeXml(const xmlChar* texto) {
    if (!texto)
        return {};
    const char* c = reinterpret_cast<const char*>(texto);
    return DeUtf8(c, static_cast<qsizetype>(qstrlen(c)));
}

QString UltimoErro() {
    // libxml2 keeps its last error per thread, so this must be called on the thread that failed
    // and before another failing call replaces the message.
    const xmlError* erro = xmlGetLastError();
    if (erro && erro->message)
        return DeXml(reinterpret_cast<const xmlChar*>(erro->message)).trimmed();
    return QStringLiteral("Erro desconhecido da LibXml2.");
}

// Moves every reference to `antigo` in the subtree (elements and attributes)
// to `novo`, so that freeing a declaration leaves nothing dangling.
void RedirecionaSubarvore(xmlNodePtr raiz, xmlNsPtr antigo, xmlNsPtr novo) {
    // A text node may hold its characters where an element has its attribute list (see
    // AcrescentaConteudo), so nothing but elements may be walked below.
    if (raiz->type != XML_ELEMENT_NODE)
        return;
    // `novo` may be null, which leaves the element without a namespace.
    if (raiz->ns == antigo)
        raiz->ns = novo;
    for (xmlAttrPtr a = raiz->properties; a; a = a->next)
        if (a->ns == antigo)
            a->ns = novo;
    for (xmlNodePtr c = raiz->children; c; c = c->next)
        RedirecionaSubarvore(c, antigo, novo);
}

// The pointer lasts as long as the QByteArray, so with a temporary it is good just to the end of
// the same statement.
const xmlChar* Xc(const QByteArray& b) {
    return reinterpret_cast<const xmlChar*>(b.constData());
}

// The UTF-8 of a text handed to libxml2, which copies it. Names and most field
// texts are short ASCII: those are copied into a buffer on the stack instead
// of a new QByteArray; the bytes are the same either way.
class Utf8Curto {
public:
    explicit Utf8Curto(QStringView texto) {
        const qsizetype n = texto.size();
        // At most 255 characters, which leaves room in the buffer for the closing zero.
        bool ascii = n < kMaximo;
        for (qsizetype i = 0; ascii && i < n; ++i) {
            const char16_t c = texto[i].unicode();
            // A zero character or one beyond ASCII ends the loop; the whole text then goes through
            // toUtf8, which also gives its length in bytes.
            ascii = c != 0 && c < 0x80;
            FCurto[i] = static_cast<char>(c);
        }
        if (ascii) {
            FCurto[n] = '\0';
            FDados = FCurto;
            FTamanho = static_cast<int>(n);
        } else {
            FLongo = texto.toUtf8();
            FDados = FLongo.constData();
            FTamanho = static_cast<int>(FLongo.size());
        }
    }
    // FDados may point into this object's own FCurto, so a copied pointer would refer to the
    // buffer of the original.
    Utf8Curto(const Utf8Curto&) = delete;
    Utf8Curto& operator=(const Utf8Curto&) = delete;
    const xmlChar* Dados() const { return reinterpret_cast<const xmlChar*>(FDados); }
    int Tamanho() const { return FTamanho; }

private:
    static constexpr qsizetype kMaximo = 256;
    char FCurto[kMaximo];
    QByteArray FLongo;
    const char* FDados = nullptr;
    int FTamanho = 0;
};

const QString kJaNaArvore = QStringLiteral("O elemento já pertence a uma árvore.");

QString DespejaNo(xmlNodePtr no) {
    std::unique_ptr<xmlBuffer, LiberaXmlBuffer> buf(xmlBufferCreate());
    // Level 0 and format 0: the dump adds no indentation or line breaks of its own.
    xmlNodeDump(buf.get(), no->doc, no, 0, 0);
    return DeUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                  xmlBufferLength(buf.get()));
}

xmlNsPtr DeclaraNamespace(xmlNodePtr no, const QString& AHref, const QString& APrefix) {
    if (AHref.trimmed().isEmpty())
        throw EFisXmlException(QStringLiteral("Erro Namespace não pode ser vazio ou nulo"));
    const QByteArray href = AHref.toUtf8();
    const QByteArray prefixo = APrefix.trimmed().isEmpty() ? QByteArray() : APrefix.toUtf8();
    // xmlNewNs returns null when the node already declares that prefix, and the exception below
    // follows. The node itself is not moved into the namespace here; TFisXMLNamespaceList::Add
    // does that with xmlSetNs.
    xmlNsPtr ns = xmlNewNs(no, Xc(href), prefixo.isNull() ? nullptr : Xc(prefixo));
    if (!ns)
        throw EFisXmlException(QStringLiteral("Erro ao adicionar namespace"));
    return ns;
}

xmlAttrPtr DefineAtributo(xmlNodePtr no, const QString& AName, const QString& AContent) {
    const Utf8Curto nome(AName);
    const Utf8Curto valor(AContent);
    // For an attribute that exists, libxml2 replaces the value and returns the same xmlAttr;
    // TFisXmlNode::SetAttribute relies on this to find the wrapper it already has.
    xmlAttrPtr a = xmlSetProp(no, nome.Dados(), valor.Dados());
    if (!a)
        throw EFisXmlException(QStringLiteral("Erro ao adicionar atributo"));
    return a;
}

// Appends text to a node; a "<![CDATA[...]]>" section in the value becomes a
// CDATA child holding what stands between the markers (the rest is dropped).
void AcrescentaConteudo(xmlNodePtr no, const QString& conteudo) {
    static const QString inicio = QStringLiteral("<![CDATA[");
    const int i = conteudo.indexOf(inicio);
    if (i >= 0) {
        const int dentro = i + inicio.size();
        const int fim = conteudo.indexOf(QStringLiteral("]]>"), dentro);
        // Without the end marker, everything after the start marker is taken.
        const QByteArray texto =
            (fim < 0 ? conteudo.mid(dentro) : conteudo.mid(dentro, fim - dentro)).toUtf8();
        xmlNodePtr cdata = xmlNewCDataBlock(no->doc, Xc(texto), static_cast<int>(texto.size()));
        if (!cdata || !xmlAddChild(no, cdata)) {
            // The block did not reach the tree, so it is still ours to free; xmlFreeNode accepts
            // null.
            xmlFreeNode(cdata);
            throw EFisXmlException(QString::fromUtf8(kErroNulo));
        }
        return;
    }
    const Utf8Curto texto(conteudo);
    const int n = texto.Tamanho();
    // A short text of an element that has none yet is kept inside its text
    // node, as the parser keeps short texts: one allocation less per field.
    // libxml2 knows such nodes and never frees that content on its own.
    if (no->type == XML_ELEMENT_NODE && !no->last && n > 0 &&
        n < static_cast<int>(2 * sizeof(void*))) {
        xmlNodePtr t = xmlNewDocText(no->doc, nullptr);
        if (!t)
            throw EFisXmlException(QString::fromUtf8(kErroNulo));
        // The text lies in the `properties` field and the pointer after it, which mean nothing for
        // a text node. With eight-byte pointers that is 16 bytes, and the limit n < 16 keeps one
        // for the closing zero. The element has no child at this point, so xmlAddChild finds no
        // neighbouring text to merge this node into.
        auto* dentro = reinterpret_cast<xmlChar*>(&t->properties);
        std::memcpy(dentro, texto.Dados(), static_cast<size_t>(n));
        dentro[n] = 0;
        t->content = dentro;
        if (!xmlAddChild(no, t)) {
            xmlFreeNode(t);
            throw EFisXmlException(QString::fromUtf8(kErroNulo));
        }
        return;
    }
    // Takes raw text, so the caller does not escape an ampersand; escaping happens on saving. If
    // the last child is text, it grows instead of getting a sibling.
    xmlNodeAddContentLen(no, texto.Dados(), n);
}

} // namespace

EFisXmlException::EFisXmlException(const QString& mensagem)
    : std::runtime_error(mensagem.toStdString()) {}

void IniciaLibXml() {
    // Several threads may arrive here together; one runs the initialisation and the others wait
    // until it is done.
    static std::once_flag uma;
    std::call_once(uma, [] { xmlInitParser(); });
}

namespace {

struct LiberaContexto {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

const QString MensagemDoctype =
    QStringLiteral("Documento XML recusado: declaração DOCTYPE não é aceita.");

// Carries the finding from the parser callback back to Carrega; both run on the same thread, so
// parallel parses do not mix.
thread_local bool tDoctypeEncontrado = false;

// Called by the parser as soon as it has read the name of a DOCTYPE, before
// any declaration inside it: the parse stops there.
void ParaNoDoctype(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
    // The flag tells Carrega why the parse ended. `contexto` is the parser context, which libxml2
    // passes to its handlers by default.
    tDoctypeEncontrado = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(contexto));
}

XmlDocPtr Carrega(const QByteArray& xml, const QByteArray& url) {
    IniciaLibXml();
    std::unique_ptr<xmlParserCtxt, LiberaContexto> contexto(xmlNewParserCtxt());
    if (!contexto || !contexto->sax)
        throw EFisXmlException(QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    // The handler table belongs to this one context, so other parses keep their behaviour.
    contexto->sax->internalSubset = ParaNoDoctype;
    // A document refused earlier on this thread may have left the flag set.
    tDoctypeEncontrado = false;
    XmlDocPtr lido(xmlCtxtReadMemory(contexto.get(), xml.constData(), static_cast<int>(xml.size()),
                                     url.isEmpty() ? nullptr : url.constData(), nullptr,
                                     kOpcoesLeitura));
    // Tested before the null document below; a stopped parse would otherwise be reported as a
    // general parser error instead of EFisXmlRecusado.
    if (tDoctypeEncontrado)
        throw EFisXmlRecusado(MensagemDoctype);
    xmlDocPtr doc = lido.release();
    if (!doc) {
        const xmlError* erro = xmlCtxtGetLastError(contexto.get());
        throw EFisXmlException(
            erro && erro->message ? DeXml(reinterpret_cast<const xmlChar*>(erro->message)).trimmed()
                                  : UltimoErro());
    }
    return XmlDocPtr(doc);
}

} // namespace

void ConfereCampoNumerico(const QString& conteudo, const QString& campo) {
    // An empty or blank text passes. Signs, separators and digits of other scripts are refused.
    const QString texto = conteudo.trimmed();
    for (const QChar c : texto)
        if (c < u'0' || c > u'9')
            throw EFisXmlRecusado(
                QStringLiteral("Valor inválido no campo %1: \"%2\"").arg(campo, texto));
}

void RecusaDoctype(const QString& texto) {
    // A plain text search without parsing, so the marker also counts inside a comment or a CDATA
    // section.
    if (texto.contains(QStringLiteral("<!DOCTYPE"), Qt::CaseInsensitive))
        throw EFisXmlRecusado(MensagemDoctype);
}

XmlDocPtr CarregaXmlSeguro(const QByteArray& xml) {
    return Carrega(xml, {});
}

XmlDocPtr CarregaArquivoXmlSeguro(const QString& caminho) {
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EFisXmlException(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                   .arg(caminho, arquivo.errorString()));
    // The content is parsed from memory; the URL gives libxml2 the document's name and base
    // address.
    return Carrega(arquivo.readAll(), QUrl::fromLocalFile(caminho).toEncoded());
}

// ---------------------------------------------------------------- lists

TFisXmlNode* TFisXMLNodeList::ItemAt(int indice) const {
    if (indice < 0 || indice >= Count())
        return nullptr;
    return FItems[static_cast<size_t>(indice)].get();
}

TFisXmlNode* TFisXMLNodeList::Find(const QString& nome) const {
    // Compares the name as stored, with its prefix if the name holds one, and returns the first
    // match; FindAnyNs compares what follows the colon.
    for (const auto& n : FItems)
        if (n->Name() == nome)
            return n.get();
    return nullptr;
}

TFisXmlNodeArray TFisXMLNodeList::FindAll(const QString& nome) const {
    TFisXmlNodeArray r;
    for (const auto& n : FItems)
        if (n->Name() == nome)
            r.push_back(n.get());
    return r;
}

TFisXmlNode* TFisXMLNodeList::FindAnyNs(const QString& nome) const {
    for (const auto& n : FItems)
        if (n->LocalName() == nome)
            return n.get();
    return nullptr;
}

TFisXmlNodeArray TFisXMLNodeList::FindAllAnyNs(const QString& nome) const {
    TFisXmlNodeArray r;
    for (const auto& n : FItems)
        if (n->LocalName() == nome)
            r.push_back(n.get());
    return r;
}

void TFisXMLNodeList::Remove(TFisXmlNode* item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() == item) {
            // Moved out of its slot first, so the destructor runs on return, when the list no
            // longer has the entry. The erase invalidates the iterator, hence the return at once,
            // and the caller's `item` pointer is dead afterwards.
            std::unique_ptr<TFisXmlNode> fora = std::move(*it);
            FItems.erase(it);
            return; // `fora` takes the element out of the tree
        }
    }
    throw EFisXmlException(QStringLiteral("Item não se encontra na lista."));
}

std::unique_ptr<TFisXMLNodeListEnumerator> TFisXMLNodeList::GetEnumerator() const {
    return std::make_unique<TFisXMLNodeListEnumerator>(*this);
}

TFisXmlAttribute* TFisXMLAttributeList::Items(const QString& nome) const {
    for (const auto& a : FItems)
        if (a->Name() == nome)
            return a.get();
    return nullptr;
}

TFisXmlAttribute* TFisXMLAttributeList::ItemAt(int indice) const {
    if (indice < 0 || indice >= Count())
        return nullptr;
    return FItems[static_cast<size_t>(indice)].get();
}

void TFisXMLAttributeList::Remove(TFisXmlAttribute* item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() == item) {
            // Its destructor also removes the attribute from the element.
            std::unique_ptr<TFisXmlAttribute> fora = std::move(*it);
            FItems.erase(it);
            return;
        }
    }
    throw EFisXmlException(QStringLiteral("Item não se encontra na lista."));
}

std::unique_ptr<TFisXMLAttributeListEnumerator> TFisXMLAttributeList::GetEnumerator() const {
    return std::make_unique<TFisXMLAttributeListEnumerator>(*this);
}

TFisXmlNamespace* TFisXMLNamespaceList::ItemAt(int indice) const {
    if (indice < 0 || indice >= Count())
        return nullptr;
    return FItems[static_cast<size_t>(indice)].get();
}

TFisXmlNamespace* TFisXMLNamespaceList::Add(const QString& ANamespace, const QString& APrefix) {
    const QByteArray href = ANamespace.toUtf8();
    const QByteArray prefixo = APrefix.trimmed().isEmpty() ? QByteArray() : APrefix.toUtf8();
    xmlNsPtr ns = xmlNewNs(FParent->FXmlNode, Xc(href), prefixo.isNull() ? nullptr : Xc(prefixo));
    if (!ns)
        throw EFisXmlException(QStringLiteral("Erro ao adicionar namespace"));
    // Besides declaring the namespace, this puts the parent element itself into it.
    xmlSetNs(FParent->FXmlNode, ns);
    FItems.push_back(std::unique_ptr<TFisXmlNamespace>(new TFisXmlNamespace(FParent, ns)));
    return FItems.back().get();
}

void TFisXMLNamespaceList::Remove(TFisXmlNamespace* item) {
    for (auto it = FItems.begin(); it != FItems.end(); ++it) {
        if (it->get() == item) {
            // Its destructor redirects the elements and attributes that use the declaration before
            // freeing it.
            std::unique_ptr<TFisXmlNamespace> fora = std::move(*it);
            FItems.erase(it);
            return;
        }
    }
    throw EFisXmlException(QStringLiteral("Item não se encontra na lista."));
}

std::unique_ptr<TFisXMLNamespaceListEnumerator> TFisXMLNamespaceList::GetEnumerator() const {
    return std::make_unique<TFisXMLNamespaceListEnumerator>(*this);
}

// ---------------------------------------------------------------- attribute

TFisXmlAttribute::TFisXmlAttribute(TFisXmlNode* parent, xmlAttrPtr atributo)
    : FParentNode(parent), xmlAttInternal(atributo) {}

TFisXmlAttribute::~TFisXmlAttribute() {
    // The pointer is null after Solta or a failed rename; then there is nothing to remove.
    if (xmlAttInternal)
        xmlRemoveProp(xmlAttInternal);
}

QString TFisXmlAttribute::Name() const {
    return DeXml(xmlAttInternal->name);
}

QString TFisXmlAttribute::Content() const {
    // Joins the text pieces and resolved entities of the value into one string, which XmlTexto
    // frees. A null result becomes an empty text in DeXml.
    XmlTexto valor(xmlNodeListGetString(xmlAttInternal->doc, xmlAttInternal->children, 1));
    return DeXml(valor.get());
}

void TFisXmlAttribute::SetName(const QString& nome) {
    if (nome.isEmpty())
        throw EFisXmlException(QStringLiteral("O nome do atributo não pode ser vazio."));
    xmlNodePtr no = FParentNode->FXmlNode;
    const QByteArray novoNome = nome.toUtf8();
    xmlNsPtr ns = xmlAttInternal->ns;
    // another attribute already holding that name would end up with two wrappers
    for (xmlAttrPtr a = no->properties; a; a = a->next)
        if (a != xmlAttInternal && a->ns == ns && xmlStrEqual(a->name, Xc(novoNome)))
            throw EFisXmlException(QStringLiteral("Erro ao adicionar atributo"));
    // Read before the removal, which frees the attribute; `ns` was saved above for the same
    // reason. The new attribute goes to the end of the element's list, so a rename can change the
    // order in which attributes are written.
    const QByteArray valor = Content().toUtf8();
    xmlRemoveProp(xmlAttInternal);
    xmlAttInternal = xmlSetNsProp(no, ns, Xc(novoNome), Xc(valor));
    if (!xmlAttInternal) {
        // Erasing the entry destroys this very object, so no member may be read after it and the
        // throw must follow directly.
        FParentNode->Attributes().FItems.erase(std::find_if(
            FParentNode->Attributes().FItems.begin(), FParentNode->Attributes().FItems.end(),
            [this](const auto& p) { return p.get() == this; }));
        throw EFisXmlException(QStringLiteral("Erro ao adicionar atributo"));
    }
}

void TFisXmlAttribute::SetContent(const QString& conteudo) {
    const QByteArray valor = conteudo.toUtf8();
    // With the same name and namespace, libxml2 changes the value of the existing attribute
    // instead of adding a second one.
    xmlAttrPtr a =
        xmlSetNsProp(FParentNode->FXmlNode, xmlAttInternal->ns, xmlAttInternal->name, Xc(valor));
    if (!a)
        throw EFisXmlException(QStringLiteral("Erro ao adicionar atributo"));
    xmlAttInternal = a;
}

// ---------------------------------------------------------------- namespace

TFisXmlNamespace::TFisXmlNamespace(TFisXmlNode* parent, xmlNsPtr ns)
    : FParentNode(parent), xmlNsInternal(ns) {}

TFisXmlNamespace::~TFisXmlNamespace() {
    // When the node itself is being destroyed its subtree goes too, so there are no references
    // worth redirecting.
    if (xmlNsInternal)
        Libera(!FParentNode->FDestruindo);
}

void TFisXmlNamespace::Libera(bool redireciona) {
    xmlNodePtr no = FParentNode->FXmlNode;
    xmlNsPtr ns = xmlNsInternal;
    xmlNsInternal = nullptr;
    if (no) {
        // `p` walks the links rather than the entries, so the first declaration is unhooked in the
        // same way as a later one.
        for (xmlNsPtr* p = &no->nsDef; *p; p = &(*p)->next) {
            if (*p == ns) {
                *p = ns->next;
                break;
            }
        }
        ns->next = nullptr;
        if (redireciona) {
            // Searched after the unhooking, so the declaration about to be freed cannot be found
            // as its own replacement. Another one in scope with the same address takes over; if
            // there is none, its users are left without a namespace.
            xmlNsPtr outro = no->doc ? xmlSearchNsByHref(no->doc, no, ns->href) : nullptr;
            RedirecionaSubarvore(no, ns, outro);
        }
    }
    xmlFreeNs(ns);
}

QString TFisXmlNamespace::Prefixo() const {
    return DeXml(xmlNsInternal->prefix);
}

QString TFisXmlNamespace::Content() const {
    return DeXml(xmlNsInternal->href);
}

void TFisXmlNamespace::SetPrefixo(const QString& prefixo) {
    Substitui(Content(), prefixo);
}

void TFisXmlNamespace::SetContent(const QString& endereco) {
    Substitui(endereco, Prefixo());
}

void TFisXmlNamespace::Substitui(const QString& endereco, const QString& prefixo) {
    xmlNodePtr no = FParentNode->FXmlNode;
    const QByteArray href = endereco.toUtf8();
    const QByteArray pre = prefixo.trimmed().isEmpty() ? QByteArray() : prefixo.toUtf8();
    // An element cannot declare one prefix twice, and the default namespace counts as the null
    // prefix. The entry being replaced is skipped, so the address can change under an unchanged
    // prefix.
    for (xmlNsPtr n = no->nsDef; n; n = n->next) {
        if (n == xmlNsInternal)
            continue;
        const bool mesmo =
            pre.isNull() ? n->prefix == nullptr : (n->prefix && xmlStrEqual(n->prefix, Xc(pre)));
        if (mesmo)
            throw EFisXmlException(QStringLiteral("Erro ao adicionar namespace"));
    }
    // Created without a node, because xmlNewNs on `no` would refuse a prefix that the old entry
    // still holds. The loop below puts the new entry in the old one's place, which keeps the order
    // of the declarations.
    xmlNsPtr novo = xmlNewNs(nullptr, Xc(href), pre.isNull() ? nullptr : Xc(pre));
    if (!novo)
        throw EFisXmlException(QStringLiteral("Erro ao adicionar namespace"));
    xmlNsPtr antigo = xmlNsInternal;
    for (xmlNsPtr* p = &no->nsDef; *p; p = &(*p)->next) {
        if (*p == antigo) {
            novo->next = antigo->next;
            *p = novo;
            break;
        }
    }
    antigo->next = nullptr;
    // References move before the old entry is freed; the other way round they would dangle.
    RedirecionaSubarvore(no, antigo, novo);
    xmlFreeNs(antigo);
    xmlNsInternal = novo;
}

// ---------------------------------------------------------------- node

std::unique_ptr<TFisXmlNode> TFisXmlNode::Envolve(TFisXmlDocument* doc, xmlNodePtr node) {
    if (!doc)
        throw EFisXmlException(QStringLiteral("XmlDocument não pode ser nulo."));
    if (!node)
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    return std::unique_ptr<TFisXmlNode>(new TFisXmlNode(doc, node));
}

TFisXmlNode::TFisXmlNode(TFisXmlDocument* doc, xmlNodePtr node) : FXmlNode(node), FXmlDoc(doc) {
    // The way back from the libxml2 node to its wrapper; DoNo and Envolvido read it and Solta
    // clears it.
    node->_private = this;
    if (node->type != XML_ELEMENT_NODE)
        return; // the children of an entity reference belong to its declaration
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
        FNamespaceList.FItems.push_back(
            std::unique_ptr<TFisXmlNamespace>(new TFisXmlNamespace(this, ns)));
    // Child wrappers wait for SincronizaFilhos, while attributes and namespaces are wrapped right
    // here.
    FFilhosPendentes = node->children != nullptr;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        FAttributeList.FItems.push_back(
            std::unique_ptr<TFisXmlAttribute>(new TFisXmlAttribute(this, a)));
}

TFisXmlNode::~TFisXmlNode() {
    // Set first, so that the namespace wrappers do not redirect. Children, attributes and
    // namespaces then go while the node still exists, because their destructors reach into it.
    // xmlFreeNode at the end also takes the children that had no wrapper.
    FDestruindo = true;
    FNodeList.FItems.clear();
    FAttributeList.FItems.clear();
    FNamespaceList.FItems.clear();
    if (FXmlNode) {
        xmlUnlinkNode(FXmlNode);
        xmlFreeNode(FXmlNode);
    }
}

TFisXmlNode* TFisXmlNode::DoNo(xmlNodePtr node) {
    if (!node)
        return nullptr;
    auto* envolvido = static_cast<TFisXmlNode*>(node->_private);
    if (envolvido && envolvido->FXmlNode == node)
        return envolvido;
    // Wrappers of children are made by their parent, so the recursion climbs to the nearest
    // wrapped ancestor and wraps downwards from there. A top node without a wrapper cannot be
    // reached this way and gives null.
    if (!node->parent || node->parent->type != XML_ELEMENT_NODE)
        return nullptr;
    TFisXmlNode* pai = DoNo(node->parent);
    if (!pai)
        return nullptr;
    pai->SincronizaFilhos();
    envolvido = static_cast<TFisXmlNode*>(node->_private);
    return envolvido && envolvido->FXmlNode == node ? envolvido : nullptr;
}

// Cuts the wrappers of the subtree from libxml2, so that destroying them frees no node and the
// tree lives on without them. `_private` is cleared too, or it would lead to a destroyed wrapper.
void TFisXmlNode::Solta() {
    for (const auto& filho : FNodeList.FItems)
        filho->Solta();
    for (const auto& atributo : FAttributeList.FItems)
        atributo->xmlAttInternal = nullptr;
    for (const auto& ns : FNamespaceList.FItems)
        ns->xmlNsInternal = nullptr;
    if (FXmlNode)
        FXmlNode->_private = nullptr;
    FXmlNode = nullptr;
}

void TFisXmlNode::DefineDocumento(TFisXmlDocument* doc) {
    // The wrappers below a node always share its document.
    if (FXmlDoc == doc)
        return;
    FXmlDoc = doc;
    for (const auto& filho : FNodeList.FItems)
        filho->DefineDocumento(doc);
}

QString TFisXmlNode::Name() const {
    return DeXml(FXmlNode->name);
}

void TFisXmlNode::SetName(const QString& nome) {
    if (nome.isEmpty())
        throw EFisXmlException(QStringLiteral("O nome do nó não pode ser vazio."));
    xmlNodeSetName(FXmlNode, Xc(nome.toUtf8()));
}

QString TFisXmlNode::LocalName() const {
    const QString nome = Name();
    // An element created with the name "ds:X" keeps the prefix in the name itself and gives "X"
    // here.
    const int i = nome.indexOf(u':');
    return i < 0 ? nome : nome.mid(i + 1);
}

QString TFisXmlNode::Content() const {
    // The text of the whole subtree joined together, not just that of the direct children.
    XmlTexto texto(xmlNodeGetContent(FXmlNode));
    return DeXml(texto.get());
}

// Adds to the content already there: calls with "a" and then "b" leave "ab". SetText is the method
// that replaces. The added text has no wrapper yet, hence the pending flag.
void TFisXmlNode::SetContent(const QString& conteudo) {
    AcrescentaConteudo(FXmlNode, conteudo);
    if (FXmlNode->type == XML_ELEMENT_NODE)
        FFilhosPendentes = true;
}

void TFisXmlNode::SincronizaFilhos() const {
    if (!FFilhosPendentes)
        return;
    FFilhosPendentes = false;
    // The wrappers already made are a subsequence of the children in tree
    // order (children are only added at the end), so one walk merges both.
    auto& antigos = FNodeList.FItems;
    std::vector<std::unique_ptr<TFisXmlNode>> novos;
    std::size_t j = 0;
    // A wrapper can be missing in the middle: a bare element appended first and a wrapped one
    // after it leave just the second in the list. For children A, B and C with wrappers for A and
    // C, the walk keeps A, makes B and keeps C. Existing wrappers are moved, not remade, so
    // pointers to them stay valid.
    for (xmlNodePtr filho = FXmlNode->children; filho; filho = filho->next) {
        if (j < antigos.size() && antigos[j]->FXmlNode == filho)
            novos.push_back(std::move(antigos[j++]));
        else
            novos.push_back(Envolve(FXmlDoc, filho));
    }
    // Wrappers the walk did not meet are kept, since destroying one would free its node.
    for (; j < antigos.size(); ++j)
        novos.push_back(std::move(antigos[j]));
    antigos = std::move(novos);
}

QString TFisXmlNode::OuterXml() const {
    return DespejaNo(FXmlNode);
}

QString TFisXmlNode::InnerXml() const {
    if (FXmlNode->type != XML_ELEMENT_NODE)
        return {};
    std::unique_ptr<xmlBuffer, LiberaXmlBuffer> buf(xmlBufferCreate());
    for (xmlNodePtr filho = FXmlNode->children; filho; filho = filho->next)
        xmlNodeDump(buf.get(), FXmlNode->doc, filho, 0, 0);
    return DeUtf8(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                  xmlBufferLength(buf.get()));
}

TFisXmlNodeType TFisXmlNode::NodeType() const {
    const int tipo = static_cast<int>(FXmlNode->type);
    if (tipo >= 1 && tipo <= 21)
        return static_cast<TFisXmlNodeType>(tipo);
    return ntUnknown;
}

TFisXmlNode* TFisXmlNode::AddChild(const QString& AName, const QString& ANamespace,
                                   const QString& APrefix) {
    return AppendChild(FXmlDoc->CreateElement(AName, ANamespace, APrefix));
}

TFisXmlNode* TFisXmlNode::AppendChild(std::unique_ptr<TFisXmlNode> ANode) {
    if (!ANode)
        return nullptr;
    // room for a typical group at once, instead of growing one by one
    if (FNodeList.FItems.capacity() == 0)
        FNodeList.FItems.reserve(8);
    xmlNodePtr dado = ANode->FXmlNode;
    // On a null result ANode still owns the node and frees it as the exception leaves.
    xmlNodePtr res = xmlAddChild(FXmlNode, dado);
    if (!res)
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    if (res != dado) {
        // libxml2 merged the text into an adjacent text node and freed ours
        ANode->FXmlNode = nullptr;
        // With its pointer cleared above, the wrapper does not free the merged node a second time.
        // The caller gets the wrapper of the text node that survived, found after the children are
        // read again.
        ANode.reset();
        FFilhosPendentes = true;
        for (const auto& filho : Childrens())
            if (filho->FXmlNode == res)
                return filho.get();
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    }
    // A node created by another document takes this one, together with its wrapped children.
    ANode->DefineDocumento(FXmlDoc);
    FNodeList.FItems.push_back(std::move(ANode));
    return FNodeList.FItems.back().get();
}

TFisXmlElemento TFisXmlNode::AppendChild(TFisXmlElemento AElemento) {
    if (!AElemento.FNo)
        return {};
    if (AElemento.FProprio) {
        // Ownership travels with FProprio, and the handle returned below owns nothing: the node
        // now belongs to this tree.
        AElemento.FNo = nullptr;
        TFisXmlNode* no = AppendChild(std::move(AElemento.FProprio));
        return TFisXmlElemento(FXmlDoc, no->FXmlNode, false);
    }
    xmlNodePtr res = AElemento.EntregaA(FXmlNode);
    // its wrapper (and those of a text it merged into) come when read
    FFilhosPendentes = true;
    return TFisXmlElemento(FXmlDoc, res, false);
}

void TFisXmlNode::ImportXml(const QString& AXmlString) {
    if (AXmlString.isEmpty())
        return;
    // The envelope lets several elements side by side parse as one document. The text must not
    // bring its own XML declaration, which XML allows just at the start of a document.
    XmlDocPtr temporario = CarregaXmlSeguro(QByteArrayLiteral("<a>") + AXmlString.toUtf8() +
                                            QByteArrayLiteral("</a>"));
    xmlNodePtr envelope = xmlDocGetRootElement(temporario.get());
    // copy everything first, so that a failure leaves this node as it was
    std::vector<std::unique_ptr<TFisXmlNode>> copias;
    for (xmlNodePtr filho = envelope ? envelope->children : nullptr; filho; filho = filho->next) {
        // Text and comments between the top-level elements are left out.
        if (filho->type != XML_ELEMENT_NODE)
            continue;
        // A deep copy made for the target document, because the originals are freed with
        // `temporario` on return.
        xmlNodePtr copia = xmlDocCopyNode(filho, FXmlNode->doc, 1);
        if (!copia)
            throw EFisXmlException(UltimoErro());
        copias.push_back(Envolve(FXmlDoc, copia));
    }
    for (auto& copia : copias)
        AppendChild(std::move(copia));
}

TFisXmlAttribute* TFisXmlNode::SetAttribute(const QString& AName, const QString& AContent) {
    xmlAttrPtr a = DefineAtributo(FXmlNode, AName, AContent);
    // A changed attribute keeps its wrapper; with a second one for the same xmlAttr, both would
    // try to remove it.
    for (const auto& atributo : FAttributeList.FItems)
        if (atributo->xmlAttInternal == a)
            return atributo.get();
    FAttributeList.FItems.push_back(
        std::unique_ptr<TFisXmlAttribute>(new TFisXmlAttribute(this, a)));
    return FAttributeList.FItems.back().get();
}

TFisXmlNamespace* TFisXmlNode::SetNamespace(const QString& AHref, const QString& APrefix) {
    xmlNsPtr ns = DeclaraNamespace(FXmlNode, AHref, APrefix);
    FNamespaceList.FItems.push_back(
        std::unique_ptr<TFisXmlNamespace>(new TFisXmlNamespace(this, ns)));
    return FNamespaceList.FItems.back().get();
}

void TFisXmlNode::SetText(const QString& AContent) {
    SincronizaFilhos();
    for (const auto& filho : FNodeList.FItems) {
        if (filho->NodeType() == ntText) {
            // The removal changes the vector under the loop, so the break must follow. Just the
            // first text child goes, and the new text is appended at the end: a text x standing
            // before a child b, set to y, ends up after b.
            FNodeList.Remove(filho.get());
            break;
        }
    }
    const QByteArray texto = AContent.toUtf8();
    xmlNodePtr novo = xmlNewText(Xc(texto));
    if (!novo)
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    AppendChild(Envolve(FXmlDoc, novo));
}

bool TFisXmlNode::GetNextChild(TFisXmlNode*& ANode) {
    SincronizaFilhos();
    // The position is kept in the node, so two loops over the same node would advance each other.
    const bool ha = FChildEnumerator.MoveNext();
    ANode = ha ? FChildEnumerator.GetCurrent() : nullptr;
    return ha;
}

bool TFisXmlNode::GetNextAttribute(TFisXmlAttribute*& AAttribute) {
    const bool ha = FAttributeEnumerator.MoveNext();
    AAttribute = ha ? FAttributeEnumerator.GetCurrent() : nullptr;
    return ha;
}

bool TFisXmlNode::GetNextNamespace(TFisXmlNamespace*& ANamespace) {
    const bool ha = FNamespaceEnumerator.MoveNext();
    ANamespace = ha ? FNamespaceEnumerator.GetCurrent() : nullptr;
    return ha;
}

int TFisXmlNode::AsInteger() const {
    const QString texto = Content();
    qint64 n = 0;
    if (!ValorParaInteiro(QVariant(texto), false, n))
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return static_cast<int>(n);
}

double TFisXmlNode::AsDouble() const {
    const QString texto = Content();
    double v = 0;
    if (!LeDecimalTolerante(texto, v))
        throw EConvertError(
            QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(texto));
    return v;
}

QDateTime TFisXmlNode::AsDateTime(const QString& Format) const {
    const QString texto = Content();
    if (texto.trimmed().isEmpty())
        throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(texto));
    return LeDataHoraTexto(texto, OrdemDoPadrao(Format));
}

QDate TFisXmlNode::AsDate(const QString& Format) const {
    return AsDateTime(Format).date();
}

QTime TFisXmlNode::AsTime(const QString& Format) const {
    return AsDateTime(Format).time();
}

// ---------------------------------------------------------------- document

TFisXmlDocument::TFisXmlDocument(const QString& AName, const QString& ANamespace,
                                 const QString& APrefix) {
    IniciaLibXml();
    xmlDocInternal.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    if (!xmlDocInternal)
        throw EFisXmlException(QStringLiteral("Não foi possível carregar a biblioteca LibXml2."));
    if (!AName.isEmpty()) {
        SetRoot(CreateElement(AName));
        if (!ANamespace.isEmpty())
            Root()->SetNamespace(ANamespace, APrefix);
    }
}

TFisXmlDocument::~TFisXmlDocument() {
    // The wrappers free nodes that still refer to the document, so the document has to go second.
    xmlRootElement.reset();
    xmlDocInternal.reset();
}

QString TFisXmlDocument::Name() const {
    return DeUtf8(xmlDocInternal->name, xmlDocInternal->name ? qstrlen(xmlDocInternal->name) : 0);
}

TFisXmlNode* TFisXmlDocument::SetRoot(std::unique_ptr<TFisXmlNode> raiz) {
    // The old root is freed first, so pointers into its tree end here. A null `raiz` leaves the
    // document without a root.
    xmlRootElement.reset();
    if (!raiz)
        return nullptr;
    xmlDocSetRootElement(xmlDocInternal.get(), raiz->FXmlNode);
    raiz->DefineDocumento(this);
    xmlRootElement = std::move(raiz);
    return xmlRootElement.get();
}

std::unique_ptr<TFisXmlNode> TFisXmlDocument::CreateElement(const QString& AName,
                                                            const QString& ANamespace,
                                                            const QString& APrefix) {
    // The bare element becomes a wrapper through the handle's conversion to unique_ptr, which
    // passes on the ownership.
    return NovoElemento(AName, ANamespace, APrefix);
}

TFisXmlElemento TFisXmlDocument::CreateElementUtf8(const char* AName) {
    // Created for this document but not linked into it. The handle owns the node, as the `true`
    // below says, and frees it unless it is handed on.
    xmlNodePtr no = xmlNewDocNode(xmlDocInternal.get(), nullptr,
                                  reinterpret_cast<const xmlChar*>(AName), nullptr);
    if (!no)
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    return TFisXmlElemento(this, no, true);
}

TFisXmlElemento TFisXmlDocument::NovoElemento(QStringView AName, const QString& ANamespace,
                                              const QString& APrefix) {
    // The temporary buffer lasts to the end of the statement, and libxml2 has copied the name by
    // then.
    TFisXmlElemento elemento =
        CreateElementUtf8(reinterpret_cast<const char*>(Utf8Curto(AName).Dados()));
    if (!ANamespace.isEmpty())
        elemento.SetNamespace(ANamespace, APrefix);
    return elemento;
}

std::unique_ptr<TFisXmlNode> TFisXmlDocument::CreateCDATA(const QString& AContent) {
    const QByteArray texto = AContent.toUtf8();
    xmlNodePtr no =
        xmlNewCDataBlock(xmlDocInternal.get(), Xc(texto), static_cast<int>(texto.size()));
    return TFisXmlNode::Envolve(this, no);
}

void TFisXmlDocument::Clear() {
    xmlRootElement.reset();
}

namespace {

void Acrescenta(QByteArray& saida, const xmlChar* texto) {
    saida.append(reinterpret_cast<const char*>(texto));
}

// Text content, or with `atributo` an attribute value, as the saver escapes
// it for UTF-8 output; false for an attribute value it would write otherwise
// (characters beyond ASCII), left to the saver.
bool Escapa(QByteArray& saida, const xmlChar* texto, bool atributo) {
    const char* inicio = reinterpret_cast<const char*>(texto);
    const char* p = inicio;
    // Plain characters are copied in runs, with `inicio` at the first one not yet written. For
    // "a<b" it writes a, then the entity, and b after the loop.
    for (; *p; ++p) {
        const char* troca;
        switch (*p) {
        case '<':
            troca = "&lt;";
            break;
        case '>':
            troca = "&gt;";
            break;
        case '&':
            troca = "&amp;";
            break;
        case '\r':
            troca = "&#13;";
            break;
        case '"':
            troca = "&quot;";
            break;
        case '\n':
            troca = "&#10;";
            break;
        case '\t':
            troca = "&#9;";
            break;
        default:
            if (atributo && static_cast<unsigned char>(*p) >= 0x80)
                return false;
            continue;
        }
        // Quotes, line feeds and tabs stay as they are in text content.
        if (!atributo && (*p == '"' || *p == '\n' || *p == '\t'))
            continue;
        saida.append(inicio, p - inicio).append(troca);
        inicio = p + 1;
    }
    saida.append(inicio, p - inicio);
    return true;
}

// The name libxml2 gives every plain text node (one shared string).
const xmlChar* NomeDeTexto() {
    // Learned once from a throwaway node. The string is libxml2's own and outlives that node;
    // EscreveElemento compares its address, not its letters.
    static const xmlChar* const nome = [] {
        xmlNodePtr t = xmlNewText(nullptr);
        const xmlChar* n = t ? t->name : nullptr;
        xmlFreeNode(t);
        return n;
    }();
    return nome;
}

void NomeQualificado(QByteArray& saida, const xmlNs* ns, const xmlChar* nome) {
    if (ns && ns->prefix) {
        Acrescenta(saida, ns->prefix);
        saida.append(':');
    }
    Acrescenta(saida, nome);
}

// One element and its subtree; false at the first node of a kind these
// trees do not hold.
bool EscreveElemento(QByteArray& saida, xmlNodePtr no, bool semVazio) {
    // On false, `saida` may hold a half-written element; SerializaDocumento empties it before the
    // saver starts.
    saida.append('<');
    NomeQualificado(saida, no->ns, no->name);
    for (xmlNsPtr ns = no->nsDef; ns; ns = ns->next) {
        if (ns->type != XML_LOCAL_NAMESPACE || !ns->href)
            return false;
        // The prefix xml is bound by the standard itself, so its declaration is not written.
        if (ns->prefix && xmlStrEqual(ns->prefix, reinterpret_cast<const xmlChar*>("xml")))
            continue;
        // A quote in the address calls for other quoting, which is left to the saver.
        if (xmlStrchr(ns->href, '"'))
            return false;
        saida.append(ns->prefix ? " xmlns:" : " xmlns");
        if (ns->prefix)
            Acrescenta(saida, ns->prefix);
        saida.append("=\"");
        Acrescenta(saida, ns->href);
        saida.append('"');
    }
    for (xmlAttrPtr a = no->properties; a; a = a->next) {
        // The value must be absent or a single text node; with an entity reference in it the
        // document goes to the saver.
        xmlNodePtr valor = a->children;
        if (a->type != XML_ATTRIBUTE_NODE ||
            (valor && (valor->type != XML_TEXT_NODE || valor->next || !valor->content)))
            return false;
        saida.append(' ');
        NomeQualificado(saida, a->ns, a->name);
        saida.append("=\"");
        if (valor && !Escapa(saida, valor->content, true))
            return false;
        saida.append('"');
    }
    if (!no->children) {
        // With `semVazio` an empty element gets a start and an end tag, otherwise the short form.
        if (!semVazio) {
            saida.append("/>");
            return true;
        }
        saida.append("></");
        NomeQualificado(saida, no->ns, no->name);
        saida.append('>');
        return true;
    }
    saida.append('>');
    for (xmlNodePtr filho = no->children; filho; filho = filho->next) {
        if (filho->type == XML_ELEMENT_NODE) {
            if (!EscreveElemento(saida, filho, semVazio))
                return false;
        } else if (filho->type == XML_TEXT_NODE && filho->name == NomeDeTexto()) {
            // (a text named otherwise is written unescaped by the saver: not ours)
            if (filho->content)
                Escapa(saida, filho->content, false);
        } else {
            return false;
        }
    }
    saida.append("</");
    NomeQualificado(saida, no->ns, no->name);
    saida.append('>');
    return true;
}

// The writers' and signer's documents: elements, attributes, namespace
// declarations and plain text, saved without indentation.
bool SerializaDireto(QByteArray& saida, xmlDocPtr doc, int opcoes) {
    // Leaving out the declaration and expanding empty elements are the two options handled here.
    // Other options, a DTD or a document without content go to the saver.
    if (!doc || doc->type != XML_DOCUMENT_NODE || doc->intSubset || doc->extSubset ||
        (opcoes & ~(soNoDecl | soNoEmpty)) != 0 || !doc->children)
        return false;
    if (!(opcoes & soNoDecl)) {
        if (doc->standalone == 0 || doc->standalone == 1 ||
            (doc->version && xmlStrchr(doc->version, '"')))
            return false;
        saida.append("<?xml version=\"");
        Acrescenta(saida, doc->version ? doc->version : reinterpret_cast<const xmlChar*>("1.0"));
        saida.append("\" encoding=\"UTF-8\"?>\n");
    }
    for (xmlNodePtr no = doc->children; no; no = no->next) {
        if (no->type != XML_ELEMENT_NODE || !EscreveElemento(saida, no, opcoes & soNoEmpty))
            return false;
        // A line feed follows each top-level node, the last one included, as the saver writes it.
        saida.append('\n');
    }
    return true;
}

} // namespace

QByteArray SerializaDocumento(xmlDocPtr doc, int opcoes) {
    // Room for a document like the last one: the text grows without copies.
    static thread_local qsizetype ultimo = 0;
    QByteArray saida;
    // After a document of 8000 bytes this reserves 8000 + 1000 + 256 = 9256.
    saida.reserve(ultimo + ultimo / 8 + 256);
    if (SerializaDireto(saida, doc, opcoes)) {
        ultimo = saida.size();
        return saida;
    }
    // The saver writes straight into the result: no intermediate buffer
    // growing by copies and no final copy of a whole document.
    saida.clear();
    // Returning the full size tells libxml2 that the piece was written. `saida` must outlive the
    // save context, which holds its address.
    const auto escreve = [](void* contexto, const char* dados, int tamanho) -> int {
        static_cast<QByteArray*>(contexto)->append(dados, tamanho);
        return tamanho;
    };
    // Drops older errors, so that UltimoErro reports one from this save.
    xmlResetLastError();
    xmlSaveCtxtPtr ctx = xmlSaveToIO(escreve, nullptr, &saida, "UTF-8", opcoes);
    if (!ctx)
        throw EFisXmlException(UltimoErro());
    const long escrito = xmlSaveDoc(ctx, doc);
    // Closing flushes and frees the context, so it runs even when xmlSaveDoc failed. Its own
    // result counts too, because a write can fail as late as this flush.
    const int fechado = xmlSaveClose(ctx);
    if (escrito == -1 || fechado < 0)
        throw EFisXmlException(UltimoErro());
    return saida;
}

QByteArray TFisXmlDocument::Xml() const {
    return SerializaDocumento(xmlDocInternal.get(), static_cast<int>(FSaveOptions));
}

void TFisXmlDocument::SaveToFile(const QString& AFilename) const {
    // The text is complete before the file is touched, so a failure while serialising does not
    // reach the disk.
    const QByteArray bytes = Xml();
    QString erro;
    if (!GravaArquivoAtomico(MapeiaCaminho(AFilename), bytes, &erro))
        throw EFisXmlException(erro);
}

void TFisXmlDocument::SaveToStream(QIODevice& AStream) const {
    const QByteArray bytes = Xml();
    // A write that takes fewer bytes than given counts as a failure too.
    if (AStream.write(bytes) != bytes.size())
        throw EFisXmlException(AStream.errorString());
}

void TFisXmlDocument::Assume(XmlDocPtr novo) {
    // The old wrappers go first, since they free nodes of the document that the next line
    // replaces.
    xmlRootElement.reset();
    xmlDocInternal = std::move(novo);
    xmlNodePtr raiz = xmlDocGetRootElement(xmlDocInternal.get());
    if (!raiz)
        throw EFisXmlException(UltimoErro());
    xmlRootElement = TFisXmlNode::Envolve(this, raiz);
}

void TFisXmlDocument::LoadFromXml(const QByteArray& AXmlDocument) {
    // Parsing finishes before Assume changes anything, so a refused text leaves the current
    // document in place.
    Assume(CarregaXmlSeguro(AXmlDocument));
}

void TFisXmlDocument::LoadFromFile(const QString& AFilename) {
    Assume(CarregaArquivoXmlSeguro(MapeiaCaminho(AFilename)));
}

void TFisXmlDocument::LoadFromStream(QIODevice& AStream) {
    LoadFromXml(AStream.readAll());
}

// ---------------------------------------------------------------- element

TFisXmlElemento::TFisXmlElemento(std::unique_ptr<TFisXmlNode> no) {
    if (!no)
        return;
    // Both pointers are read before the move below, after which `no` is null.
    FNo = no->FXmlNode;
    FDoc = no->FXmlDoc;
    FProprio = std::move(no);
}

TFisXmlElemento::TFisXmlElemento(TFisXmlElemento&& outro) noexcept
    : FNo(outro.FNo), FDoc(outro.FDoc), FProprio(std::move(outro.FProprio)), FDono(outro.FDono) {
    // The source is left empty, so its destructor does not free the node that this handle now
    // owns.
    outro.FNo = nullptr;
    outro.FDono = false;
}

TFisXmlElemento& TFisXmlElemento::operator=(TFisXmlElemento&& outro) noexcept {
    if (this != &outro) {
        // What this handle owned is freed before it takes over the other's node.
        Libera();
        FNo = outro.FNo;
        FDoc = outro.FDoc;
        FProprio = std::move(outro.FProprio);
        FDono = outro.FDono;
        outro.FNo = nullptr;
        outro.FDono = false;
    }
    return *this;
}

TFisXmlElemento::~TFisXmlElemento() {
    Libera();
}

// A node has one owner: with FDono the handle owns the bare node directly, with FProprio the
// wrapper owns it. With neither, the node belongs to a tree and is left alone.
void TFisXmlElemento::Libera() {
    // a bare node that never reached a tree has no wrapper below it
    if (FDono && FNo)
        xmlFreeNode(FNo);
    FProprio.reset();
    FNo = nullptr;
    FDono = false;
}

xmlNodePtr TFisXmlElemento::EntregaA(xmlNodePtr pai) {
    if (!FDono)
        throw EFisXmlException(kJaNaArvore);
    xmlNodePtr dado = FNo;
    // Ownership is given up before the call, because xmlAddChild may merge a text node into its
    // neighbour and free `dado`. If the call fails, the node is freed here.
    FNo = nullptr;
    FDono = false;
    xmlNodePtr res = xmlAddChild(pai, dado);
    if (!res) {
        xmlFreeNode(dado);
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    }
    return res;
}

TFisXmlNode* TFisXmlElemento::Envolvido() const {
    if (FProprio)
        return FProprio.get();
    // Looks for a wrapper without making one; a bare node that the handle still owns has none.
    if (!FNo || FDono)
        return nullptr;
    auto* envolvido = static_cast<TFisXmlNode*>(FNo->_private);
    return envolvido && envolvido->FXmlNode == FNo ? envolvido : nullptr;
}

TFisXmlNode* TFisXmlElemento::get() {
    if (TFisXmlNode* envolvido = Envolvido())
        return envolvido;
    if (!FNo)
        return nullptr;
    // A bare node gets its wrapper and ownership moves from FDono to FProprio. FDono is cleared
    // after Envolve, so an exception there leaves the node with its owner.
    if (FDono) {
        FProprio = TFisXmlNode::Envolve(FDoc, FNo);
        FDono = false;
        return FProprio.get();
    }
    // A node inside a tree gets its wrapper through its ancestors. While the top element is still
    // bare, DoNo finds none and the exception below follows.
    if (TFisXmlNode* envolvido = TFisXmlNode::DoNo(FNo))
        return envolvido;
    throw EFisXmlException(QString::fromUtf8(kErroNulo));
}

TFisXmlElemento::operator std::unique_ptr<TFisXmlNode>() && {
    if (FProprio) {
        FNo = nullptr;
        return std::move(FProprio);
    }
    if (!FNo)
        return nullptr;
    // A node inside a tree belongs to its parent and cannot be given away.
    if (!FDono)
        throw EFisXmlException(kJaNaArvore);
    auto envolvido = TFisXmlNode::Envolve(FDoc, FNo);
    FNo = nullptr;
    FDono = false;
    return envolvido;
}

TFisXmlElemento TFisXmlElemento::AppendChild(TFisXmlElemento filho) {
    if (!filho.FNo)
        return {};
    if (!FNo)
        throw EFisXmlException(QString::fromUtf8(kErroNulo));
    // A wrapped node must use its own AppendChild, which keeps the list of children in step with
    // the tree.
    if (TFisXmlNode* envolvido = Envolvido())
        return envolvido->AppendChild(std::move(filho));
    // A bare node keeps no wrappers below it: a wrapped child lets go of its
    // wrappers and gets them again when read.
    if (filho.FProprio) {
        // Solta cuts the wrapper from the node, so the reset destroys the wrapper alone. The node
        // stays reachable through FNo and is owned directly from here, as EntregaA requires;
        // pointers to the old wrappers end.
        filho.FProprio->Solta();
        filho.FProprio.reset();
        filho.FDono = true;
    }
    return TFisXmlElemento(FDoc, filho.EntregaA(FNo), false);
}

void TFisXmlElemento::SetAttribute(const QString& AName, const QString& AContent) {
    // Goes through the wrapper when there is one, so that its attribute list learns of the change.
    // An unwrapped node is written directly, and its attributes are read when it gets a wrapper.
    if (TFisXmlNode* envolvido = Envolvido())
        envolvido->SetAttribute(AName, AContent);
    else
        DefineAtributo(FNo, AName, AContent);
}

void TFisXmlElemento::SetNamespace(const QString& AHref, const QString& APrefix) {
    if (TFisXmlNode* envolvido = Envolvido())
        envolvido->SetNamespace(AHref, APrefix);
    else
        DeclaraNamespace(FNo, AHref, APrefix);
}

void TFisXmlElemento::SetContent(const QString& conteudo) {
    // The wrapper has to mark its children as pending, which a direct write to the node would
    // skip.
    if (TFisXmlNode* envolvido = Envolvido())
        envolvido->SetContent(conteudo);
    else
        AcrescentaConteudo(FNo, conteudo);
}

QString TFisXmlElemento::OuterXml() const {
    return FNo ? DespejaNo(FNo) : QString();
}

} // namespace velk
