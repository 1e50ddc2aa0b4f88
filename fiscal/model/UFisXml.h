#pragma once
// The object layer over libxml2 through which every fiscal XML document is
// built, read and serialised. Wrappers mirror the libxml2 tree: a list owns its
// item wrappers, a node owns its lists, the document owns the root wrapper, and
// destroying a wrapper removes what it wraps from the tree.
#include "UFisCampo.h"

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QString>
#include <libxml/tree.h>
#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace velk {

class EFisXmlException : public std::runtime_error {
public:
    explicit EFisXmlException(const QString& mensagem);
};

// Outside XML refused before its content is read (a DOCTYPE, a field that
// must be a number and is not). Readers that otherwise answer "false" let this
// one through, so the operator sees why.
class EFisXmlRecusado : public EFisXmlException {
public:
    using EFisXmlException::EFisXmlException;
};

// Raises EFisXmlRecusado naming `campo` when `conteudo` is neither empty nor
// made of digits only (a status code or protocol number of an answer).
void ConfereCampoNumerico(const QString& conteudo, const QString& campo);

// Raises EFisXmlRecusado when a text read by plain search declares a DOCTYPE.
void RecusaDoctype(const QString& texto);

struct LiberaXmlDoc {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, LiberaXmlDoc>;

// The one parse of XML that comes from outside (files, answers, stored texts):
// no network, no entity expansion, no DTD loading, and a document with a
// DOCTYPE is refused (EFisXmlRecusado) as soon as the parser meets it: the tax
// authority never sends one and no fiscal document carries one, while its
// entities could make reading a small file take minutes. Other failures raise
// EFisXmlException carrying libxml2's message.
XmlDocPtr CarregaXmlSeguro(const QByteArray& xml);
XmlDocPtr CarregaArquivoXmlSeguro(const QString& caminho);

// Makes sure libxml2 is initialised (once per process).
void IniciaLibXml();

enum TFisXmlNodeType {
    ntUnknown,
    ntElement,
    ntAttribute,
    ntText,
    ntCData,
    ntEntityRef,
    ntEntity,
    ntProcessingInstr,
    ntComment,
    ntDocument,
    ntDocType,
    ntDocFragment,
    ntNotation,
    ntHtmlDocument,
    ntDtd,
    ntElementDeclaration,
    ntAttributeDeclaration,
    ntEntityDeclaration,
    ntNamespaceDeclaration,
    ntXIncludeStart,
    ntXIncludeEnd,
    ntDocbDocument,
};

// libxml2's save options, each valued by the library's own flag.
enum TSaveOption {
    soFormat = 1,
    soNoDecl = 2,
    soNoEmpty = 4,
    soNoXhtml = 8,
    soXhtml = 16,
    soAsXml = 32,
    soAsHtml = 64,
    soWsNonSig = 128,
};
Q_DECLARE_FLAGS(TSaveOptions, TSaveOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSaveOptions)

class TFisXmlDocument;
class TFisXmlNode;
class TFisXmlElemento;
class TFisXmlAttribute;
class TFisXmlNamespace;

using TFisXmlNodeArray = std::vector<TFisXmlNode*>; // not owning

// Forward cursor over a list; MoveNext past the end returns false and starts over.
template <class Lista, class Item> class TFisXmlListEnumerator {
public:
    explicit TFisXmlListEnumerator(const Lista& lista) : FList(&lista) {}
    bool MoveNext() {
        if (FIndex + 1 < FList->Count()) {
            ++FIndex;
            return true;
        }
        FIndex = -1;
        return false;
    }
    Item* GetCurrent() const { return FIndex < 0 ? nullptr : FList->ItemAt(FIndex); }

private:
    int FIndex = -1;
    const Lista* FList;
};

class TFisXMLNodeList {
public:
    explicit TFisXMLNodeList(TFisXmlNode* parent) : FParent(parent) {}
    TFisXmlNode* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TFisXmlNode* Items(int indice) const { return ItemAt(indice); }
    TFisXmlNode* operator[](int indice) const { return ItemAt(indice); }
    TFisXmlNode* ItemAt(int indice) const;

    TFisXmlNode* Find(const QString& nome) const;
    TFisXmlNodeArray FindAll(const QString& nome) const;
    TFisXmlNode* FindAnyNs(const QString& nome) const;
    TFisXmlNodeArray FindAllAnyNs(const QString& nome) const;
    // Destroys the item: its element leaves the tree.
    void Remove(TFisXmlNode* item);

    std::unique_ptr<TFisXmlListEnumerator<TFisXMLNodeList, TFisXmlNode>> GetEnumerator() const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TFisXmlNode;
    TFisXmlNode* FParent;
    std::vector<std::unique_ptr<TFisXmlNode>> FItems;
};

class TFisXMLAttributeList {
public:
    explicit TFisXMLAttributeList(TFisXmlNode* parent) : FParent(parent) {}
    TFisXmlNode* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // The first attribute of exactly that name, or none.
    TFisXmlAttribute* Items(const QString& nome) const;
    TFisXmlAttribute* GetItem(const QString& nome) const { return Items(nome); }
    TFisXmlAttribute* ItemAt(int indice) const;
    // Destroys the item: the attribute leaves the node.
    void Remove(TFisXmlAttribute* item);

    std::unique_ptr<TFisXmlListEnumerator<TFisXMLAttributeList, TFisXmlAttribute>>
    GetEnumerator() const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TFisXmlNode;
    friend class TFisXmlAttribute;
    TFisXmlNode* FParent;
    std::vector<std::unique_ptr<TFisXmlAttribute>> FItems;
};

class TFisXMLNamespaceList {
public:
    explicit TFisXMLNamespaceList(TFisXmlNode* parent) : FParent(parent) {}
    TFisXmlNode* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TFisXmlNamespace* Items(int indice) const { return ItemAt(indice); }
    TFisXmlNamespace* operator[](int indice) const { return ItemAt(indice); }
    TFisXmlNamespace* ItemAt(int indice) const;
    // Declares the namespace on the node and makes it the element's own.
    TFisXmlNamespace* Add(const QString& ANamespace, const QString& APrefix);
    // Removes the declaration from the node and frees it.
    void Remove(TFisXmlNamespace* item);

    std::unique_ptr<TFisXmlListEnumerator<TFisXMLNamespaceList, TFisXmlNamespace>>
    GetEnumerator() const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TFisXmlNode;
    TFisXmlNode* FParent;
    std::vector<std::unique_ptr<TFisXmlNamespace>> FItems;
};

using TFisXMLNodeListEnumerator = TFisXmlListEnumerator<TFisXMLNodeList, TFisXmlNode>;
using TFisXMLAttributeListEnumerator =
    TFisXmlListEnumerator<TFisXMLAttributeList, TFisXmlAttribute>;
using TFisXMLNamespaceListEnumerator =
    TFisXmlListEnumerator<TFisXMLNamespaceList, TFisXmlNamespace>;

class TFisXmlAttribute {
public:
    ~TFisXmlAttribute();
    TFisXmlAttribute(const TFisXmlAttribute&) = delete;
    TFisXmlAttribute& operator=(const TFisXmlAttribute&) = delete;

    TFisXmlNode* Node() const { return FParentNode; }
    QString Name() const;
    void SetName(const QString& nome);
    QString Content() const;
    void SetContent(const QString& conteudo);
    xmlAttrPtr Handle() const { return xmlAttInternal; }

private:
    friend class TFisXmlNode;
    friend class TFisXMLAttributeList;
    TFisXmlAttribute(TFisXmlNode* parent, xmlAttrPtr atributo);
    TFisXmlNode* FParentNode;
    xmlAttrPtr xmlAttInternal;
};

class TFisXmlNamespace {
public:
    ~TFisXmlNamespace();
    TFisXmlNamespace(const TFisXmlNamespace&) = delete;
    TFisXmlNamespace& operator=(const TFisXmlNamespace&) = delete;

    TFisXmlNode* Node() const { return FParentNode; }
    QString Prefixo() const;
    void SetPrefixo(const QString& prefixo);
    QString Content() const;
    void SetContent(const QString& endereco);
    xmlNsPtr Handle() const { return xmlNsInternal; }

private:
    friend class TFisXmlNode;
    friend class TFisXMLNamespaceList;
    TFisXmlNamespace(TFisXmlNode* parent, xmlNsPtr ns);
    void Substitui(const QString& endereco, const QString& prefixo);
    // Unlinks the declaration from the node and frees it; references to it in
    // the subtree move to another declaration of the same address in scope.
    void Libera(bool redireciona);
    TFisXmlNode* FParentNode;
    xmlNsPtr xmlNsInternal;
};

class TFisXmlNode {
public:
    ~TFisXmlNode();
    TFisXmlNode(const TFisXmlNode&) = delete;
    TFisXmlNode& operator=(const TFisXmlNode&) = delete;

    TFisXmlDocument* Document() const { return FXmlDoc; }
    QString Name() const;
    void SetName(const QString& nome);
    QString LocalName() const;
    TFisXMLNamespaceList& Namespaces() { return FNamespaceList; }
    TFisXMLNodeList& Childrens() {
        SincronizaFilhos();
        return FNodeList;
    }
    TFisXMLAttributeList& Attributes() { return FAttributeList; }
    const TFisXMLNamespaceList& Namespaces() const { return FNamespaceList; }
    const TFisXMLNodeList& Childrens() const {
        SincronizaFilhos();
        return FNodeList;
    }
    const TFisXMLAttributeList& Attributes() const { return FAttributeList; }
    // Text of the node and all its descendants.
    QString Content() const;
    // Appends text; a "<![CDATA[...]]>" section in the value becomes a CDATA
    // child holding what stands between the markers (the rest is dropped).
    void SetContent(const QString& conteudo);
    QString OuterXml() const;
    QString InnerXml() const;
    bool FloatIsIntString() const { return FFloatIsIntString; }
    void SetFloatIsIntString(bool valor) { FFloatIsIntString = valor; }
    TFisXmlNodeType NodeType() const;

    TFisXmlNode* AddChild(const QString& AName, const QString& ANamespace = {},
                          const QString& APrefix = {});
    // Hands the node over to this node's child list; nothing for an empty one.
    // Returns the node as it now lives in the tree.
    TFisXmlNode* AppendChild(std::unique_ptr<TFisXmlNode> ANode);
    // The same for an element that may have no wrapper yet: it goes straight
    // into the tree and gets its wrapper when the children are read.
    TFisXmlElemento AppendChild(TFisXmlElemento AElemento);
    // Copies every element of an XML fragment into this node.
    void ImportXml(const QString& AXmlString);
    TFisXmlAttribute* SetAttribute(const QString& AName, const QString& AContent);
    // Declares a namespace (a blank prefix is the default namespace); the
    // element's own namespace is not changed.
    TFisXmlNamespace* SetNamespace(const QString& AHref, const QString& APrefix = {});
    // Replaces the first text child by a new one.
    void SetText(const QString& AContent);

    bool GetNextChild(TFisXmlNode*& ANode);
    bool GetNextAttribute(TFisXmlAttribute*& AAttribute);
    bool GetNextNamespace(TFisXmlNamespace*& ANamespace);

    QString AsString() const { return Content(); }
    int AsInteger() const;
    double AsDouble() const;
    QDateTime AsDateTime(const QString& Format) const;
    QDate AsDate(const QString& Format) const;
    QTime AsTime(const QString& Format) const;

    xmlNodePtr Handle() const { return FXmlNode; }

private:
    friend class TFisXmlDocument;
    friend class TFisXMLNodeList;
    friend class TFisXMLAttributeList;
    friend class TFisXMLNamespaceList;
    friend class TFisXmlNamespace;
    friend class TFisXmlAttribute;
    friend class TFisXmlElemento;
    // Wraps an existing node and, at once, its declarations and attributes;
    // its children get their wrappers when they are first read.
    TFisXmlNode(TFisXmlDocument* doc, xmlNodePtr node);
    static std::unique_ptr<TFisXmlNode> Envolve(TFisXmlDocument* doc, xmlNodePtr node);
    // The wrapper of a node, made now (with those of its ancestors) when it
    // has none; null when no ancestor is wrapped.
    static TFisXmlNode* DoNo(xmlNodePtr node);
    // Lets go of the subtree without freeing it: every wrapper in it forgets
    // its node, so that the nodes live on without wrappers.
    void Solta();
    void DefineDocumento(TFisXmlDocument* doc);
    // Gives a wrapper to every child the tree gained without one, in tree order.
    void SincronizaFilhos() const;

    xmlNodePtr FXmlNode;
    TFisXmlDocument* FXmlDoc;
    TFisXMLNamespaceList FNamespaceList{this};
    // The wrappers of the children, in tree order. Text written by SetContent
    // gets its wrapper only when a caller looks at the children: a writer
    // makes thousands of them and never reads them back.
    mutable TFisXMLNodeList FNodeList{this};
    mutable bool FFilhosPendentes = false;
    TFisXMLAttributeList FAttributeList{this};
    TFisXMLNamespaceListEnumerator FNamespaceEnumerator{FNamespaceList};
    TFisXMLNodeListEnumerator FChildEnumerator{FNodeList};
    TFisXMLAttributeListEnumerator FAttributeEnumerator{FAttributeList};
    bool FFloatIsIntString = false;
    bool FDestruindo = false;
};

class TFisXmlDocument {
public:
    // An empty name makes a document without root.
    explicit TFisXmlDocument(const QString& AName = {}, const QString& ANamespace = {},
                             const QString& APrefix = {});
    ~TFisXmlDocument();
    TFisXmlDocument(const TFisXmlDocument&) = delete;
    TFisXmlDocument& operator=(const TFisXmlDocument&) = delete;

    QString Name() const;
    TFisXmlNode* Root() const { return xmlRootElement.get(); }
    // Frees the current root with its subtree and makes the node the root.
    TFisXmlNode* SetRoot(std::unique_ptr<TFisXmlNode> raiz);
    QByteArray Xml() const;
    QByteArray GetXml() const { return Xml(); }
    TSaveOptions SaveOptions() const { return FSaveOptions; }
    void SetSaveOptions(TSaveOptions opcoes) { FSaveOptions = opcoes; }

    std::unique_ptr<TFisXmlNode> CreateElement(const QString& AName, const QString& ANamespace = {},
                                               const QString& APrefix = {});
    // An element whose name is already UTF-8 (NUL-terminated), as the
    // writers' field names are: no text is made for it.
    TFisXmlElemento CreateElementUtf8(const char* AName);
    // An element without wrapper, as writers make them.
    TFisXmlElemento NovoElemento(QStringView AName, const QString& ANamespace = {},
                                 const QString& APrefix = {});
    std::unique_ptr<TFisXmlNode> CreateCDATA(const QString& AContent);
    void Clear();

    void SaveToFile(const QString& AFilename) const;
    void SaveToStream(QIODevice& AStream) const;
    // Parse failures raise and keep the current tree.
    void LoadFromXml(const QByteArray& AXmlDocument);
    void LoadFromXml(const QString& AXmlDocument) { LoadFromXml(AXmlDocument.toUtf8()); }
    void LoadFromXml(const char* AXmlDocument) { LoadFromXml(QByteArray(AXmlDocument)); }
    void LoadFromFile(const QString& AFilename);
    void LoadFromStream(QIODevice& AStream);

    xmlDocPtr Handle() const { return xmlDocInternal.get(); }

private:
    void Assume(XmlDocPtr novo);

    XmlDocPtr xmlDocInternal;
    std::unique_ptr<TFisXmlNode> xmlRootElement;
    TSaveOptions FSaveOptions = TSaveOptions(soFormat) | soAsXml;
};

// An element on its way into a writer's tree: the libxml2 node alone, its
// wrapper only made when a caller reads the element through one. Owns the
// node until it is appended; what AppendChild returns only refers to a node
// of the tree. Answers the member calls the group builders make, so they read
// the same whether they hold one of these or a wrapper.
class TFisXmlElemento {
public:
    TFisXmlElemento() = default;
    TFisXmlElemento(std::nullptr_t) {}
    TFisXmlElemento(std::unique_ptr<TFisXmlNode> no);
    TFisXmlElemento(TFisXmlElemento&& outro) noexcept;
    TFisXmlElemento& operator=(TFisXmlElemento&& outro) noexcept;
    ~TFisXmlElemento();

    explicit operator bool() const { return FNo != nullptr; }
    friend bool operator==(const TFisXmlElemento& e, std::nullptr_t) { return !e.FNo; }
    TFisXmlElemento* operator->() { return this; }
    const TFisXmlElemento* operator->() const { return this; }

    // Nothing for an empty element; returns the child as it lives in the tree.
    TFisXmlElemento AppendChild(TFisXmlElemento filho);
    void SetAttribute(const QString& AName, const QString& AContent);
    void SetNamespace(const QString& AHref, const QString& APrefix = {});
    void SetContent(const QString& conteudo);
    QString OuterXml() const;
    xmlNodePtr Handle() const { return FNo; }
    // Readings through the wrapper, for callers that look at what they wrote.
    QString Name() { return get()->Name(); }
    QString Content() { return get()->Content(); }
    double AsDouble() { return get()->AsDouble(); }
    TFisXMLNodeList& Childrens() { return get()->Childrens(); }
    TFisXMLAttributeList& Attributes() { return get()->Attributes(); }
    // The wrapper of the element, made now when it has none.
    TFisXmlNode* get();
    // Hands the element over as a wrapper (made now when it has none).
    operator std::unique_ptr<TFisXmlNode>() &&;

private:
    friend class TFisXmlDocument;
    friend class TFisXmlNode;
    TFisXmlElemento(TFisXmlDocument* doc, xmlNodePtr no, bool dono)
        : FNo(no), FDoc(doc), FDono(dono) {}
    // The wrapper the element already has, or none.
    TFisXmlNode* Envolvido() const;
    // Hands the bare node over to the children of `pai`; the node as it
    // lives in the tree.
    xmlNodePtr EntregaA(xmlNodePtr pai);
    void Libera();

    xmlNodePtr FNo = nullptr;
    TFisXmlDocument* FDoc = nullptr;
    std::unique_ptr<TFisXmlNode> FProprio; // the wrapper, while it is ours
    bool FDono = false;                    // the bare node is ours (not yet in a tree)
};

} // namespace velk
