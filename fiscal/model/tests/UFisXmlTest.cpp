/*
 * Exercises the XML wrapper over libxml2: building, loading, editing and saving documents, and the
 * error texts callers see. Each test makes its own document, changes it through nodes, attributes
 * and namespaces, and compares the saved text byte for byte, so a wrapper list that drifts from
 * the libxml2 tree shows up. Failing calls run through small helpers that turn the exception into
 * its message. Several tests then look at the document again, because a refused operation must
 * leave it unchanged.
 */
#include "UFisXml.h"
#include "ImprimeQt.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;

namespace {

QString Msg(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// Only EFisXmlException is turned into text; an exception of an unrelated type leaves the helper
// and fails the test. The marker returned on success differs from every expected message, so a
// call that wrongly succeeds cannot pass.
template <class F> QString ErroXml(F&& f) {
    try {
        f();
    } catch (const EFisXmlException& e) {
        return Msg(e);
    }
    return QStringLiteral("<sem erro>");
}

// The same for conversion errors, kept apart so that a test also proves which exception type was
// raised.
template <class F> QString ErroConversao(F&& f) {
    try {
        f();
    } catch (const EConvertError& e) {
        return Msg(e);
    }
    return QStringLiteral("<sem erro>");
}

QStringList Nomes(const TFisXmlNode* no) {
    QStringList r;
    for (const auto& filho : no->Childrens())
        r << filho->Name();
    return r;
}

} // namespace

TEST(FisXmlDocument, NovoDocumentoGravaIndentadoComDeclaracao) {
    TFisXmlDocument doc(QStringLiteral("raiz"));
    // The starting options of a new document. They bring the declaration, the indentation and the
    // short form of empty elements seen in the text below.
    EXPECT_EQ(int(doc.SaveOptions()), 33);
    doc.Root()->AddChild(QStringLiteral("a"))->SetContent(QStringLiteral("1"));
    doc.Root()->AddChild(QStringLiteral("b"));
    EXPECT_EQ(doc.Xml(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<raiz>\n"
                                    "  <a>1</a>\n"
                                    "  <b/>\n"
                                    "</raiz>\n"));
}

TEST(FisXmlDocument, OpcoesDoEscritorSemDeclaracaoESemTagVazia) {
    TFisXmlDocument doc(QStringLiteral("raiz"));
    doc.SetSaveOptions(TSaveOptions(soNoDecl) | soNoEmpty);
    // The value is 6 and not 39 (33 | 6), so SetSaveOptions replaces the options instead of adding
    // to them. That is why the indentation disappears as well.
    EXPECT_EQ(int(doc.SaveOptions()), 6);
    doc.Root()->AddChild(QStringLiteral("a"))->SetContent(QStringLiteral("1"));
    doc.Root()->AddChild(QStringLiteral("b"));
    EXPECT_EQ(doc.Xml(), QByteArray("<raiz><a>1</a><b></b></raiz>\n"));
}

// A document without a name has no root, so callers must check Root() for null. Saving it still
// works and gives the declaration alone.
TEST(FisXmlDocument, SemNomeNaoTemRaiz) {
    TFisXmlDocument doc;
    EXPECT_EQ(doc.Root(), nullptr);
    EXPECT_TRUE(doc.Name().isEmpty());
    EXPECT_EQ(doc.Xml(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

TEST(FisXmlDocument, RaizComNamespaceDeclarado) {
    TFisXmlDocument doc(QStringLiteral("NFe"),
                        QStringLiteral("http://www.portalfiscal.inf.br/nfe"));
    doc.SetSaveOptions(soNoDecl);
    EXPECT_EQ(doc.Xml(), QByteArray("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"/>\n"));
    ASSERT_EQ(doc.Root()->Namespaces().Count(), 1);
    // A default namespace has an empty prefix; it is listed all the same.
    EXPECT_EQ(doc.Root()->Namespaces()[0]->Prefixo(), QString());
}

TEST(FisXmlDocument, TrocarRaizLiberaAAnteriorELimparDeixaSemRaiz) {
    TFisXmlDocument doc(QStringLiteral("velha"));
    doc.SetSaveOptions(soNoDecl);
    doc.Root()->AddChild(QStringLiteral("filho"));
    // The new root is made by the same document and moved in; the old tree, with its child, is
    // gone from the output.
    doc.SetRoot(doc.CreateElement(QStringLiteral("nova")));
    EXPECT_EQ(doc.Xml(), QByteArray("<nova/>\n"));
    doc.Clear();
    EXPECT_EQ(doc.Root(), nullptr);
    // An empty text, without even a declaration, shows that Clear() keeps the save options set at
    // the top.
    EXPECT_EQ(doc.Xml(), QByteArray(""));
}

// Once the text holds a CDATA section, only the inside of that section is stored: "antes" and
// "depois" are dropped. The content is written back unescaped inside the section.
TEST(FisXmlNode, ConteudoComCDATAViraNoCDATA) {
    TFisXmlDocument doc(QStringLiteral("n"));
    TFisXmlNode* n = doc.Root();
    n->SetContent(QStringLiteral("antes<![CDATA[x<y]]>depois"));
    ASSERT_EQ(n->Childrens().Count(), 1);
    EXPECT_EQ(n->Childrens()[0]->NodeType(), ntCData);
    EXPECT_EQ(n->Content(), QStringLiteral("x<y"));
    EXPECT_EQ(n->OuterXml(), QStringLiteral("<n><![CDATA[x<y]]></n>"));
}

// A second SetContent adds to the text instead of replacing it; SetText is the call that replaces.
// The ampersand is escaped only in the XML, not in the content read back.
TEST(FisXmlNode, ConteudoDuasVezesAcrescenta) {
    TFisXmlDocument doc(QStringLiteral("n"));
    TFisXmlNode* n = doc.Root();
    n->SetContent(QStringLiteral("ab"));
    n->SetContent(QStringLiteral("c&d"));
    EXPECT_EQ(n->Content(), QStringLiteral("abc&d"));
    EXPECT_EQ(n->OuterXml(), QStringLiteral("<n>abc&amp;d</n>"));
    ASSERT_EQ(n->Childrens().Count(), 1); // the one text node, mirrored
    EXPECT_EQ(n->Childrens()[0]->NodeType(), ntText);
}

// The name is cut at the first colon only, so "a:b:c" gives "b:c". A name without a colon is
// returned whole.
TEST(FisXmlNode, LocalName) {
    struct Caso {
        const char* nome;
        const char* local;
    } casos[] = {{"ds:Signature", "Signature"}, {"NFe", "NFe"}, {"a:b:c", "b:c"}};
    TFisXmlDocument doc(QStringLiteral("r"));
    for (const auto& c : casos) {
        TFisXmlNode* n = doc.Root()->AddChild(QString::fromUtf8(c.nome));
        EXPECT_EQ(n->LocalName(), QString::fromUtf8(c.local)) << c.nome;
    }
}

// Find compares the full name, prefix and case included, so "Signature" misses "ds:Signature".
// FindAnyNs compares the part after the prefix. Find returns the first of several equal names,
// FindAll returns them in document order, and a miss gives null or an empty array.
TEST(FisXmlNodeList, FindDiferenciaMaiusculasEFindAnyNsIgnoraPrefixo) {
    TFisXmlDocument doc(QStringLiteral("r"));
    doc.Root()->AddChild(QStringLiteral("NFe"));
    doc.Root()->AddChild(QStringLiteral("ds:Signature"));
    doc.Root()->AddChild(QStringLiteral("NFe"));
    const TFisXMLNodeList& filhos = doc.Root()->Childrens();
    EXPECT_EQ(filhos.Find(QStringLiteral("nfe")), nullptr);
    EXPECT_EQ(filhos.Find(QStringLiteral("NFe")), filhos[0]);
    EXPECT_EQ(filhos.Find(QStringLiteral("Signature")), nullptr);
    EXPECT_EQ(filhos.FindAnyNs(QStringLiteral("Signature")), filhos[1]);
    EXPECT_EQ(filhos.FindAll(QStringLiteral("NFe")), (TFisXmlNodeArray{filhos[0], filhos[2]}));
    EXPECT_EQ(filhos.FindAllAnyNs(QStringLiteral("Signature")), TFisXmlNodeArray{filhos[1]});
    EXPECT_TRUE(filhos.FindAll(QStringLiteral("x")).empty());
}

// In a parsed document libxml2 keeps the prefix apart from the name, whereas AddChild above was
// given both as one name. The search has to find the element in either form.
TEST(FisXmlNodeList, FindAnyNsEmDocumentoLido) {
    TFisXmlDocument doc;
    doc.LoadFromXml(QByteArray("<r><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
                               "<ds:SignedInfo/></ds:Signature></r>"));
    TFisXmlNode* assinatura = doc.Root()->Childrens().FindAnyNs(QStringLiteral("Signature"));
    ASSERT_NE(assinatura, nullptr);
    EXPECT_NE(assinatura->Childrens().FindAnyNs(QStringLiteral("SignedInfo")), nullptr);
}

// The pointer is the cursor: null asks for the first child, and running off the end sets it back
// to null and returns false. A call after the end therefore begins again at "a", so loops must
// stop at the first false.
TEST(FisXmlNode, GetNextChildRecomecaDepoisDoFim) {
    TFisXmlDocument doc(QStringLiteral("r"));
    doc.Root()->AddChild(QStringLiteral("a"));
    doc.Root()->AddChild(QStringLiteral("b"));
    TFisXmlNode* n = nullptr;
    EXPECT_TRUE(doc.Root()->GetNextChild(n));
    EXPECT_EQ(n->Name(), QStringLiteral("a"));
    EXPECT_TRUE(doc.Root()->GetNextChild(n));
    EXPECT_EQ(n->Name(), QStringLiteral("b"));
    EXPECT_FALSE(doc.Root()->GetNextChild(n));
    EXPECT_EQ(n, nullptr);
    EXPECT_TRUE(doc.Root()->GetNextChild(n));
    EXPECT_EQ(n->Name(), QStringLiteral("a"));
}

TEST(FisXmlNode, EnumeradorDeAtributos) {
    TFisXmlDocument doc(QStringLiteral("r"));
    doc.Root()->SetAttribute(QStringLiteral("a"), QStringLiteral("1"));
    doc.Root()->SetAttribute(QStringLiteral("b"), QStringLiteral("2"));
    auto e = doc.Root()->Attributes().GetEnumerator();
    QStringList vistos;
    // MoveNext() has to come before the first GetCurrent(), as the enumerator starts ahead of the
    // first attribute.
    while (e->MoveNext())
        vistos << e->GetCurrent()->Name() + u'=' + e->GetCurrent()->Content();
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    EXPECT_TRUE(e->MoveNext()); // starts over
    EXPECT_EQ(e->GetCurrent()->Name(), QStringLiteral("a"));
}

TEST(FisXmlNodeList, RemoveDoMeioMantemOrdemERecusaEstranho) {
    TFisXmlDocument doc(QStringLiteral("r"));
    doc.SetSaveOptions(soNoDecl);
    TFisXmlNode* r = doc.Root();
    r->AddChild(QStringLiteral("a"));
    TFisXmlNode* b = r->AddChild(QStringLiteral("b"));
    r->AddChild(QStringLiteral("c"));
    // Removal must act on the wrapper list and the libxml2 tree alike; the names check the first
    // and the saved text the second.
    r->Childrens().Remove(b);
    EXPECT_EQ(Nomes(r), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(doc.Xml(), QByteArray("<r><a/><c/></r>\n"));

    // A node of another document is not in this list, so it is refused before anything is taken
    // out, and the count stays at two.
    TFisXmlDocument outro(QStringLiteral("x"));
    TFisXmlNode* estranho = outro.Root()->AddChild(QStringLiteral("y"));
    EXPECT_EQ(ErroXml([&] { r->Childrens().Remove(estranho); }),
              QStringLiteral("Item não se encontra na lista."));
    EXPECT_EQ(r->Childrens().Count(), 2);
}

// An address made only of blanks counts as empty and is refused. A blank prefix counts as none, so
// the declaration becomes the default one. The second call fails because an element can declare
// the default namespace only once.
TEST(FisXmlNode, SetNamespaceVazioEPrefixoEmBranco) {
    TFisXmlDocument doc(QStringLiteral("r"));
    EXPECT_EQ(ErroXml([&] { doc.Root()->SetNamespace(QStringLiteral("   ")); }),
              QStringLiteral("Erro Namespace não pode ser vazio ou nulo"));
    doc.Root()->SetNamespace(QStringLiteral("urn:x"), QStringLiteral("  "));
    EXPECT_EQ(doc.Root()->OuterXml(), QStringLiteral("<r xmlns=\"urn:x\"/>"));
    EXPECT_EQ(ErroXml([&] { doc.Root()->SetNamespace(QStringLiteral("urn:y")); }),
              QStringLiteral("Erro ao adicionar namespace"));
}

TEST(FisXmlNamespace, TrocarPrefixoEEnderecoERemoverMantemArvoreValida) {
    TFisXmlDocument doc;
    doc.SetSaveOptions(soNoDecl);
    doc.LoadFromXml(QByteArray("<ds:a xmlns:ds=\"urn:1\"><ds:b ds:at=\"1\"/></ds:a>"));
    TFisXmlNamespace* ns = doc.Root()->Namespaces()[0];
    ns->SetPrefixo(QStringLiteral("x"));
    // One declaration serves the element, its child and the child's attribute, so a change of
    // prefix must show in all three names.
    EXPECT_EQ(doc.Xml(), QByteArray("<x:a xmlns:x=\"urn:1\"><x:b x:at=\"1\"/></x:a>\n"));
    ns->SetContent(QStringLiteral("urn:2"));
    EXPECT_EQ(ns->Content(), QStringLiteral("urn:2"));
    EXPECT_EQ(doc.Xml(), QByteArray("<x:a xmlns:x=\"urn:2\"><x:b x:at=\"1\"/></x:a>\n"));
    // Every element and attribute that used the declaration has to be detached before it goes;
    // otherwise it would still refer to a namespace that is no longer there. All of them lose
    // their prefix.
    doc.Root()->Namespaces().Remove(ns);
    EXPECT_EQ(doc.Root()->Namespaces().Count(), 0);
    EXPECT_EQ(doc.Xml(), QByteArray("<a><b at=\"1\"/></a>\n"));
}

// Adding to the list does more than declare the namespace: the element itself is put into it, so
// its tag gains the prefix.
TEST(FisXmlNamespace, ListaAddTornaONamespaceDoElemento) {
    TFisXmlDocument doc(QStringLiteral("Signature"));
    doc.Root()->Namespaces().Add(QStringLiteral("http://www.w3.org/2000/09/xmldsig#"),
                                 QStringLiteral("ds"));
    EXPECT_EQ(doc.Root()->OuterXml(),
              QStringLiteral("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"/>"));
}

// The prefix p is already taken on this element. The check must come before the change, so q still
// has its old prefix after the refusal.
TEST(FisXmlNamespace, PrefixoJaDeclaradoNoNoERecusadoSemMudanca) {
    TFisXmlDocument doc;
    doc.LoadFromXml(QByteArray("<a xmlns:p=\"urn:1\" xmlns:q=\"urn:2\"/>"));
    TFisXmlNamespace* q = doc.Root()->Namespaces()[1];
    EXPECT_EQ(ErroXml([&] { q->SetPrefixo(QStringLiteral("p")); }),
              QStringLiteral("Erro ao adicionar namespace"));
    EXPECT_EQ(q->Prefixo(), QStringLiteral("q"));
}

TEST(FisXmlAttribute, AtualizaRenomeiaERecusaNomeVazio) {
    TFisXmlDocument doc(QStringLiteral("r"));
    TFisXmlNode* r = doc.Root();
    TFisXmlAttribute* a = r->SetAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
    // Setting an existing name updates the value and returns the same wrapper, so pointers held by
    // callers stay good and the count stays at one. Names differ by case, so "Versao" finds
    // nothing.
    EXPECT_EQ(r->SetAttribute(QStringLiteral("versao"), QStringLiteral("4.01")), a);
    EXPECT_EQ(r->Attributes().Count(), 1);
    EXPECT_EQ(r->Attributes().Items(QStringLiteral("versao"))->Content(), QStringLiteral("4.01"));
    EXPECT_EQ(r->Attributes().Items(QStringLiteral("Versao")), nullptr);
    a->SetName(QStringLiteral("v"));
    a->SetContent(QStringLiteral("A & B"));
    EXPECT_EQ(r->OuterXml(), QStringLiteral("<r v=\"A &amp; B\"/>"));
    // An empty name is refused for attributes and for elements, each with its own message.
    EXPECT_EQ(ErroXml([&] { a->SetName(QString()); }),
              QStringLiteral("O nome do atributo não pode ser vazio."));
    EXPECT_EQ(ErroXml([&] { r->SetName(QString()); }),
              QStringLiteral("O nome do nó não pode ser vazio."));
    r->Attributes().Remove(a);
    EXPECT_EQ(r->OuterXml(), QStringLiteral("<r/>"));
}

// Each load that fails must leave the earlier tree in place; the same document is used for every
// row, so damage from one would show in the next. The messages are libxml2's own wording, passed
// on unchanged.
TEST(FisXmlDocument, XmlInvalidoMantemArvoreERepassaMensagemDaLibXml2) {
    TFisXmlDocument doc;
    doc.SetSaveOptions(soNoDecl);
    doc.LoadFromXml(QByteArray("<a><b>1</b></a>"));
    struct Caso {
        const char* xml;
        const char* mensagem;
    } casos[] = {
        {"isto não é xml", "Start tag expected, '<' not found"},
        {"<a><b>1</a>", "Premature end of data in tag a line 1"}, // the last error
        {"", "Document is empty"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(ErroXml([&] { doc.LoadFromXml(QByteArray(c.xml)); }),
                  QString::fromUtf8(c.mensagem))
            << c.xml;
        ASSERT_NE(doc.Root(), nullptr);
        EXPECT_EQ(doc.Xml(), QByteArray("<a><b>1</b></a>\n"));
    }
}

// The document names a local file as an external entity and refers to it twice, directly in r and
// inside c. The test accepts two outcomes: the load is refused, or the file's text appears nowhere
// in what can be read.
TEST(FisXmlDocument, EntidadeExternaNaoExpoeArquivoLocal) {
    QTemporaryDir pasta;
    const QString segredo = pasta.filePath(QStringLiteral("segredo.txt"));
    QFile f(segredo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SEGREDO-DO-SERVIDOR");
    // Closing writes the buffered text to disk. With an empty file the checks below would pass
    // without proving anything.
    f.close();
    const QByteArray xml = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + segredo.toUtf8() +
                           "\">]><r>a&x;b<c>&x;</c></r>";
    const QString arquivo = pasta.filePath(QStringLiteral("entrada.xml"));
    QFile e(arquivo);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write(xml);
    e.close();

    // Looks through each way of reading, since an entity left unexpanded by the parser could still
    // be expanded by a later read of the content. The documents start without a root, so a refused
    // load leaves null here.
    auto confere = [](TFisXmlDocument& doc) {
        if (!doc.Root())
            return; // refused outright is as good
        EXPECT_FALSE(doc.Root()->Content().contains(QStringLiteral("SEGREDO")));
        EXPECT_FALSE(doc.Root()->InnerXml().contains(QStringLiteral("SEGREDO")));
        EXPECT_FALSE(doc.Xml().contains("SEGREDO"));
        for (const auto& filho : doc.Root()->Childrens())
            EXPECT_FALSE(filho->Content().contains(QStringLiteral("SEGREDO")));
    };
    TFisXmlDocument daMemoria;
    try {
        daMemoria.LoadFromXml(xml);
    } catch (const EFisXmlException&) {
    }
    confere(daMemoria);
    // Loading from a file is tried separately, because it is another entry point and must behave
    // like loading from memory.
    TFisXmlDocument doArquivo;
    try {
        doArquivo.LoadFromFile(arquivo);
    } catch (const EFisXmlException&) {
    }
    confere(doArquivo);
}

TEST(FisXmlDocument, ExpansaoExponencialDeEntidadesERecusada) {
    QByteArray xml = "<!DOCTYPE r [<!ENTITY e0 \"abcdefghij\">";
    // Each level refers ten times to the one below, so e9 stands for 10^9 copies of a ten-letter
    // text, ten thousand million characters from a few hundred bytes.
    for (int i = 1; i <= 9; ++i) {
        xml += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            xml += "&e" + QByteArray::number(i - 1) + ";";
        xml += "\">";
    }
    xml += "]><r>&e9;</r>";
    // A 115 KB document with one internal entity referenced 2,000 times:
    // parsed without expansion, its content would expand at every read.
    QByteArray largo = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"" +
                       QByteArray(50 * 1024, 'x') + "\">]><r>";
    // 2,000 references to a 50 KB entity would expand to about 100 MB, without any nesting.
    for (int i = 0; i < 2000; ++i)
        largo += "<v>&a;</v>";
    // Blanks fill the text up to exactly 115 * 1024 bytes; the 4 leaves room for the closing tag.
    largo += QByteArray(115 * 1024 - largo.size() - 4, ' ') + "</r>";
    // Without the internal subset, an external one alone.
    const QByteArray externo =
        "<!DOCTYPE soap:Envelope SYSTEM \"http://exemplo.invalid/x.dtd\"><soap:Envelope "
        "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><retConsStatServ>"
        "<cStat>107</cStat></retConsStatServ></soap:Body></soap:Envelope>";
    const QString recusado =
        QStringLiteral("Documento XML recusado: declaração DOCTYPE não é aceita.");
    // The three cases share one outcome because the DOCTYPE itself is refused, not the size of
    // what it declares. The existing root must survive.
    for (const QByteArray& caso : {xml, largo, externo}) {
        TFisXmlDocument doc(QStringLiteral("anterior"));
        // Becomes true only for the refusal type with its exact message, so a load that succeeds
        // fails the check too.
        bool recusadoComoTal = false;
        try {
            doc.LoadFromXml(caso);
        } catch (const EFisXmlRecusado& e) {
            recusadoComoTal = QString::fromUtf8(e.what()) == recusado;
        }
        EXPECT_TRUE(recusadoComoTal) << caso.left(60).constData();
        ASSERT_TRUE(doc.Root());
        EXPECT_EQ(doc.Root()->Name(), QStringLiteral("anterior"));
    }
}

// Text and comments between the top elements are left out, while the elements come over with their
// attributes and children.
TEST(FisXmlNode, ImportXmlCopiaSoElementosEFalhaSemMudar) {
    TFisXmlDocument doc(QStringLiteral("r"));
    TFisXmlNode* r = doc.Root();
    r->ImportXml(QStringLiteral("<b>1</b>texto<!--c--><c x=\"1\"><d/></c>"));
    EXPECT_EQ(Nomes(r), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(r->InnerXml(), QStringLiteral("<b>1</b><c x=\"1\"><d/></c>"));
    EXPECT_EQ(r->Childrens()[1]->Childrens().Count(), 1);
    // The message names a tag "a" that the input does not have: the fragment is parsed inside a
    // wrapping element, which lets it have several top elements. A failed parse adds nothing.
    EXPECT_EQ(ErroXml([&] { r->ImportXml(QStringLiteral("<e>")); }),
              QStringLiteral("Premature end of data in tag a line 1"));
    EXPECT_EQ(r->Childrens().Count(), 2);
    // A null text is accepted and changes nothing.
    r->ImportXml(QString());
    EXPECT_EQ(r->Childrens().Count(), 2);
}

// The first text node is removed and the new text appended at the end, so it does not keep the old
// position: "velho" stood before x, "novo" stands after it.
TEST(FisXmlNode, SetTextTrocaOPrimeiroTexto) {
    TFisXmlDocument doc;
    doc.LoadFromXml(QByteArray("<r>velho<x/></r>"));
    doc.Root()->SetText(QStringLiteral("novo"));
    EXPECT_EQ(doc.Root()->OuterXml(), QStringLiteral("<r><x/>novo</r>"));
    // the new text joins the last text node: still one wrapper per node
    doc.LoadFromXml(QByteArray("<r>a<x/>b</r>"));
    doc.Root()->SetText(QStringLiteral("c"));
    EXPECT_EQ(doc.Root()->OuterXml(), QStringLiteral("<r><x/>bc</r>"));
    EXPECT_EQ(doc.Root()->Childrens().Count(), 2);
    // After the join there is a single text node, "bc", so this call replaces all of it.
    doc.Root()->SetText(QStringLiteral("d"));
    EXPECT_EQ(doc.Root()->OuterXml(), QStringLiteral("<r><x/>d</r>"));
}

TEST(FisXmlNode, TiposDeNo) {
    TFisXmlDocument doc;
    doc.LoadFromXml(QByteArray("<r>t<![CDATA[c]]><!--x--><?pi y?><e/></r>"));
    // The order matters: the types are listed as the nodes stand in the document, with the text
    // and the CDATA section next to it kept as two nodes.
    std::vector<TFisXmlNodeType> tipos;
    for (const auto& filho : doc.Root()->Childrens())
        tipos.push_back(filho->NodeType());
    EXPECT_EQ(tipos, (std::vector<TFisXmlNodeType>{ntText, ntCData, ntComment, ntProcessingInstr,
                                                   ntElement}));
    EXPECT_EQ(doc.Root()->NodeType(), ntElement);
}

TEST(FisXmlNode, TextoUtf8ComAcentos) {
    TFisXmlDocument doc;
    doc.LoadFromXml(QStringLiteral("<r a=\"Não\">Açúcar</r>"));
    EXPECT_EQ(doc.Root()->Content(), QStringLiteral("Açúcar"));
    EXPECT_EQ(doc.Root()->Attributes().Items(QStringLiteral("a"))->Content(),
              QStringLiteral("Não"));
    TFisXmlDocument novo(QStringLiteral("r"));
    novo.SetSaveOptions(soNoDecl);
    novo.Root()->SetContent(QStringLiteral("Ação"));
    // Accented letters are written as UTF-8 bytes, not as character references.
    EXPECT_EQ(novo.Xml(), QStringLiteral("<r>Ação</r>\n").toUtf8());
}

TEST(FisXmlDocument, ArquivoEStreamIdaEVolta) {
    QTemporaryDir pasta;
    const QString caminho = pasta.filePath(QStringLiteral("doc.xml"));
    TFisXmlDocument doc(QStringLiteral("r"));
    doc.Root()->AddChild(QStringLiteral("x"))->SetContent(QStringLiteral("Ação"));
    doc.SaveToFile(caminho);
    TFisXmlDocument lido;
    lido.LoadFromFile(caminho);
    EXPECT_EQ(lido.Xml(), doc.Xml());

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    doc.SaveToStream(buffer);
    // Saving leaves the buffer positioned at its end, so without the rewind the load would find
    // nothing to read.
    buffer.seek(0);
    TFisXmlDocument doStream;
    doStream.LoadFromStream(buffer);
    EXPECT_EQ(doStream.Root()->Childrens().FindAnyNs(QStringLiteral("x"))->Content(),
              QStringLiteral("Ação"));

    // Only the start is compared, since the rest depends on the temporary folder. The line after
    // it shows that a file that cannot be opened leaves the loaded document alone.
    EXPECT_TRUE(ErroXml([&] {
                    lido.LoadFromFile(pasta.filePath(QStringLiteral("nada.xml")));
                }).startsWith(QStringLiteral("Não foi possível abrir o arquivo ")));
    EXPECT_EQ(lido.Xml(), doc.Xml());
}

TEST(FisXmlNode, LeiturasTipadasEErrosDeConversao) {
    TFisXmlDocument doc;
    doc.LoadFromXml(QByteArray("<r><i>42</i><x>abc</x><d>12.50</d><v>12,50</v>"
                               "<h>2024-05-01T10:20:30-03:00</h><b>01/05/2024</b></r>"));
    // The indexes below follow the element order i, x, d, v, h, b. They hold because the text has
    // no blanks between elements that could become nodes of their own.
    const TFisXMLNodeList& f = doc.Root()->Childrens();
    EXPECT_EQ(f[0]->AsInteger(), 42);
    EXPECT_EQ(f[0]->AsString(), QStringLiteral("42"));
    EXPECT_EQ(ErroConversao([&] { f[1]->AsInteger(); }),
              QStringLiteral("'abc' não é um valor inteiro válido"));
    // Both the point and the comma are read as decimal separator, so 12.50 and 12,50 give the same
    // number.
    EXPECT_DOUBLE_EQ(f[2]->AsDouble(), 12.5);
    EXPECT_DOUBLE_EQ(f[3]->AsDouble(), 12.5);
    EXPECT_EQ(ErroConversao([&] { f[1]->AsDouble(); }),
              QStringLiteral("'abc' não é um valor de ponto flutuante válido"));
    // The mask gives the order of the date parts, not the separator: dashes are read under a mask
    // with slashes. The offset -03:00 is left out of the result, which keeps 10:20:30 as written.
    EXPECT_EQ(f[4]->AsDateTime(QStringLiteral("YYYY/MM/DD")),
              QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30)));
    EXPECT_EQ(f[5]->AsDate(QStringLiteral("DD/MM/YYYY")), QDate(2024, 5, 1));
    EXPECT_EQ(f[4]->AsTime(QStringLiteral("YYYY/MM/DD")), QTime(10, 20, 30));
    EXPECT_EQ(ErroConversao([&] { f[1]->AsDateTime(QStringLiteral("YYYY/MM/DD")); }),
              QStringLiteral("'abc' não é uma data e hora válida"));
}

// The returned pointer owns the document and frees it at the end of the test. Malformed input
// raises an error, so callers that get a document back have one with a root.
TEST(FisXmlSeguro, CarregaXmlSeguroDevolveDocumentoOuFalha) {
    XmlDocPtr doc = CarregaXmlSeguro(QByteArray("<a/>"));
    ASSERT_TRUE(doc);
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(doc.get())->name), "a");
    EXPECT_EQ(ErroXml([] { CarregaXmlSeguro(QByteArray("<a>")); }),
              QStringLiteral("Premature end of data in tag a line 1"));
}
