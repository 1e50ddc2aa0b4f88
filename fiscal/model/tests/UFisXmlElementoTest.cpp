// Elements written without wrappers: the tree a reader sees afterwards is the
// same as if every element had been wrapped when it was made.
#include "ImprimeQt.h"
#include "UFisXml.h"

#include <gtest/gtest.h>

using namespace velk;

namespace {

// Reading through Childrens() is itself part of what is tested: it makes the wrappers for children
// that were appended without one.
QStringList Nomes(TFisXmlNode* no) {
    QStringList r;
    for (const auto& filho : no->Childrens())
        r << filho->Name();
    return r;
}

// The child is taken by value, so the caller's handle is moved in and cannot be used afterwards.
// Without an exception the result is a marker that equals no expected message.
QString Erro(TFisXmlElemento& pai, TFisXmlElemento filho) {
    try {
        pai.AppendChild(std::move(filho));
    } catch (const EFisXmlException& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<sem erro>");
}

} // namespace

// Bare and wrapped children alternate so that a list built only from existing wrappers, or with
// late ones added at the end, would come out in the wrong order.
TEST(FisXmlElemento, FilhosSemEComEnvoltorioFicamNaOrdemDaArvore) {
    TFisXmlDocument doc(QStringLiteral("r"));
    TFisXmlNode* raiz = doc.Root();
    raiz->AppendChild(doc.NovoElemento(u"a"));
    TFisXmlNode* b = raiz->AppendChild(doc.CreateElement(QStringLiteral("b")));
    raiz->AppendChild(doc.NovoElemento(u"c"));
    TFisXmlNode* d = raiz->AppendChild(doc.CreateElement(QStringLiteral("d")));
    raiz->AppendChild(doc.NovoElemento(u"e"));

    EXPECT_EQ(Nomes(raiz), (QStringList{"a", "b", "c", "d", "e"}));
    // the wrappers handed out before the read are the ones listed
    EXPECT_EQ(raiz->Childrens()[1], b);
    EXPECT_EQ(raiz->Childrens()[3], d);
    for (const auto& filho : raiz->Childrens())
        EXPECT_EQ(filho->Document(), &doc);
    // A null pointer starts the walk, and the call returns false after the last child, which ends
    // the loop.
    TFisXmlNode* filho = nullptr;
    QStringList vistos;
    while (raiz->GetNextChild(filho))
        vistos << filho->Name();
    EXPECT_EQ(vistos, (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(FisXmlElemento, GrupoSemEnvoltorioRecebeGrupoEnvolvidoEOLeDepois) {
    TFisXmlDocument doc;
    doc.SetSaveOptions(TSaveOptions(soNoDecl) | soNoEmpty);
    TFisXmlElemento grupo = doc.NovoElemento(u"grupo");
    grupo->SetAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
    grupo->AppendChild(doc.NovoElemento(u"x"))->SetContent(QStringLiteral("1"));
    // a wrapped subtree (as the signature block is) goes into a bare parent
    auto assinatura = doc.CreateElement(QStringLiteral("Signature"));
    assinatura->SetAttribute(QStringLiteral("Id"), QStringLiteral("s1"));
    assinatura->AddChild(QStringLiteral("SignedInfo"))->SetContent(QStringLiteral("si"));
    // The wrapped block is moved in whole, with its attribute and child, between two bare
    // siblings. The element appended after it must still land behind it.
    grupo->AppendChild(std::move(assinatura));
    grupo->AppendChild(doc.NovoElemento(u"y"))->SetContent(QStringLiteral("2"));

    // The text is compared before any child is read, so it comes from a tree that still has bare
    // elements; the checks after it then make the wrappers on demand.
    TFisXmlNode* raiz = doc.SetRoot(std::move(grupo));
    EXPECT_EQ(doc.Xml(), QByteArray("<grupo versao=\"4.00\"><x>1</x><Signature Id=\"s1\">"
                                    "<SignedInfo>si</SignedInfo></Signature><y>2</y></grupo>\n"));
    EXPECT_EQ(Nomes(raiz), (QStringList{"x", "Signature", "y"}));
    EXPECT_EQ(raiz->Attributes().Items(QStringLiteral("versao"))->Content(), u"4.00");
    TFisXmlNode* sig = raiz->Childrens()[1];
    EXPECT_EQ(sig->Attributes().Items(QStringLiteral("Id"))->Content(), u"s1");
    EXPECT_EQ(Nomes(sig), QStringList{"SignedInfo"});
    EXPECT_EQ(sig->Childrens()[0]->Content(), u"si");
    // removing what was read still takes it out of the tree
    raiz->Childrens().Remove(sig);
    EXPECT_EQ(doc.Xml(), QByteArray("<grupo versao=\"4.00\"><x>1</x><y>2</y></grupo>\n"));
}

TEST(FisXmlElemento, ReferenciaDevolvidaSegueValendoDepoisDeLida) {
    TFisXmlDocument doc(QStringLiteral("r"));
    TFisXmlNode* raiz = doc.Root();
    // g is a handle to the element in the tree, not a copy of it: what is appended through it
    // below shows up under the root.
    TFisXmlElemento g = raiz->AppendChild(doc.NovoElemento(u"g"));
    g->AppendChild(doc.NovoElemento(u"a"));
    // a read makes the wrappers; what is appended through the reference
    // afterwards is seen by the next read
    EXPECT_EQ(Nomes(raiz->Childrens()[0]), QStringList{"a"});
    g->AppendChild(doc.NovoElemento(u"b"));
    g->SetAttribute(QStringLiteral("n"), QStringLiteral("1"));
    EXPECT_EQ(Nomes(raiz->Childrens()[0]), (QStringList{"a", "b"}));
    EXPECT_EQ(raiz->Childrens()[0]->Attributes().Count(), 1);
    // The handle and the list must give the same wrapper. Two wrappers for one element could
    // disagree about its children.
    EXPECT_EQ(g.get(), raiz->Childrens()[0]);
    EXPECT_EQ(raiz->OuterXml(), QStringLiteral("<r><g n=\"1\"><a/><b/></g></r>"));
}

TEST(FisXmlElemento, ReferenciaLidaPelosAncestraisEElementoDeOutraArvoreRecusado) {
    TFisXmlDocument doc(QStringLiteral("r"));
    TFisXmlElemento g = doc.Root()->AppendChild(doc.NovoElemento(u"g"));
    TFisXmlElemento h = g->AppendChild(doc.NovoElemento(u"h"));
    // the wrapper of a deep element is made with those above it
    TFisXmlNode* no = h.get();
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(no->Name(), u"h");
    // Reached from the root, the path leads to the wrapper that get() made first, so the read does
    // not make a second one.
    EXPECT_EQ(doc.Root()->Childrens()[0]->Childrens()[0], no);

    TFisXmlElemento outro = doc.NovoElemento(u"o");
    // h already sits under g. Taking it into another parent would leave it in two places, so the
    // call is refused and, as the next line shows, the tree stays as it was.
    EXPECT_EQ(Erro(outro, std::move(h)), QStringLiteral("O elemento já pertence a uma árvore."));
    EXPECT_EQ(doc.Root()->OuterXml(), QStringLiteral("<r><g><h/></g></r>"));
    // Appending nothing is no error and gives back null.
    EXPECT_EQ(outro->AppendChild(nullptr), nullptr);
}

// The rows sit on both sides of the fifteen-byte limit for text kept inside the node. Accented
// letters count as two bytes in UTF-8, and escapes appear in the XML but not in the content read
// back.
TEST(FisXmlElemento, TextosCurtosELongosComAcentosEAcrescimos) {
    struct Caso {
        const char* texto;
        const char* xml;
    };
    const Caso casos[] = {
        {"1", "<v>1</v>"},
        {"123456789012345", "<v>123456789012345</v>"},   // the longest kept in the node
        {"1234567890123456", "<v>1234567890123456</v>"}, // one byte more
        {"Jo\xc3\xa3o & <Cia>", "<v>Jo\xc3\xa3o &amp; &lt;Cia&gt;</v>"},
        {"", "<v/>"},
    };
    for (const Caso& c : casos) {
        TFisXmlDocument doc;
        doc.SetSaveOptions(TSaveOptions(soNoDecl) | soNoEmpty);
        TFisXmlElemento v = doc.NovoElemento(u"v");
        v->SetContent(QString::fromUtf8(c.texto));
        // OuterXml() writes the empty element as <v/> even though soNoEmpty is set on the
        // document; that option shows only in doc.Xml().
        EXPECT_EQ(v->OuterXml(), QString::fromUtf8(c.xml)) << c.texto;
        EXPECT_EQ(v->Content(), QString::fromUtf8(c.texto)) << c.texto;
        // a second text joins the first one
        v->SetContent(QStringLiteral("+fim"));
        // For the fifteen-byte text the four added bytes make nineteen, so the text has to move
        // out of the node while it grows.
        EXPECT_EQ(v->Content(), QString::fromUtf8(c.texto) + QStringLiteral("+fim")) << c.texto;
        // The handle is given up here, so the rest goes through the returned node. SetText then
        // replaces the joined text as a whole, whatever its length was.
        TFisXmlNode* no = doc.SetRoot(std::move(v));
        no->SetText(QStringLiteral("novo"));
        EXPECT_EQ(doc.Xml(), QByteArray("<v>novo</v>\n")) << c.texto;
    }
}

// Moving a subtree must rebind every level of it: the pointer to the inner element, taken before
// the move, stays usable and names the new document.
TEST(FisXmlElemento, ElementoDeOutroDocumentoPassaAEste) {
    TFisXmlDocument origem(QStringLiteral("o"));
    TFisXmlDocument destino(QStringLiteral("d"));
    auto grupo = origem.CreateElement(QStringLiteral("g"));
    TFisXmlNode* filho = grupo->AddChild(QStringLiteral("f"));
    destino.Root()->AppendChild(std::move(grupo));
    EXPECT_EQ(filho->Document(), &destino);
    EXPECT_EQ(destino.Root()->Childrens()[0]->Document(), &destino);
    EXPECT_EQ(destino.Root()->OuterXml(), QStringLiteral("<d><g><f/></g></d>"));
}
