// The serializer against libxml2's saver it replaced: every document of the
// test data, documents the NF-e writer makes and trees built from random
// bytes give the same text, byte for byte, under every option the writer and
// the signer use.
#include "UFisSerializa.h"

#include "ArvoreXmlDeBytes.h"
#include "NFeDocumentosTeste.h"
#include "UFisXml.h"
#include "UNFeXmlWriter.h"
#include "VelkTeste.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libxml/parser.h>

using namespace velk;

namespace {

// No declaration, no empty tags: the signer saves with soNoEmpty, the writers
// with soNoDecl | soNoEmpty, a new document with its declaration.
constexpr int Opcoes[] = {0, soNoDecl, soNoEmpty, soNoDecl | soNoEmpty};

// The first difference, for the failure message.
std::string Diferenca(const QByteArray& nosso, const QByteArray& libxml2) {
    qsizetype i = 0;
    while (i < nosso.size() && i < libxml2.size() && nosso[i] == libxml2[i])
        ++i;
    const qsizetype de = std::max<qsizetype>(0, i - 40);
    return "byte " + std::to_string(i) + "\n  nosso:   " + nosso.mid(de, 100).toStdString() +
           "\n  libxml2: " + libxml2.mid(de, 100).toStdString();
}

// Compares under every option; counts the comparisons.
void Compara(xmlDocPtr doc, const std::string& origem, int& comparados) {
    for (const int opcoes : Opcoes) {
        const QByteArray libxml2 = teste::TextoDoSalvadorLibxml2(doc, opcoes);
        const QByteArray nosso = SerializaDocumento(doc, opcoes);
        EXPECT_EQ(nosso, libxml2) << origem << " opções " << opcoes << ": "
                                  << Diferenca(nosso, libxml2);
        ++comparados;
    }
}

} // namespace

TEST(SerializaDocumento, DocumentosDosDadosDeTesteComoOSalvador) {
    int documentos = 0, comparados = 0, ilegiveis = 0;
    {
        QDirIterator it(teste::PastaDados(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString arquivo = it.next();
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
            const QByteArray bytes = f.readAll();
            // As read, and without the blanks between elements (as the
            // reader keeps a document it re-signs).
            for (const int leitura : {0, int(XML_PARSE_NOBLANKS)}) {
                teste::DocumentoXml doc(xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr,
                                                      nullptr,
                                                      leitura | XML_PARSE_NONET |
                                                          XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                                        &xmlFreeDoc);
                if (!doc) {
                    ++ilegiveis;
                    break; // not XML: a text, an archive, a table
                }
                if (leitura == 0)
                    ++documentos;
                Compara(doc.get(), arquivo.toStdString(), comparados);
            }
        }
    }
    EXPECT_GE(documentos, 60);
    std::printf("%d documentos, %d comparações, %d arquivos que não são XML\n", documentos,
                comparados, ilegiveis);
}

TEST(SerializaDocumento, DocumentosDoEscritorNFeComoOSalvador) {
    TNFe escapes = teste::NFCeBase();
    // Every character the writer escapes, in text content.
    escapes.Det[0].Prod.xProd = QStringLiteral("A & B <C> \"D\" 'E' ÇÃO\tF\r\nG");
    escapes.InfAdic.infCpl = QStringLiteral("linha 1\r\nlinha 2 & <3> ' \" é €");
    const struct {
        const char* nome;
        TNFe nfe;
    } casos[] = {
        {"NFC-e", teste::NFCeBase()}, {"NF-e", teste::NFeBase()}, {"NFC-e com escapes", escapes}};
    int comparados = 0;
    for (const auto& c : casos) {
        TNFe nfe = c.nfe;
        teste::AssinaturaFicticia(nfe);
        TNFeXmlWriter w(nfe);
        w.TimeZoneConf.ModoDeteccao = tzPCN;
        ASSERT_TRUE(w.GerarXml()) << c.nome;
        Compara(w.Document().Handle(), c.nome, comparados);
    }
    EXPECT_EQ(comparados, 12);
}

// The fuzz target's trees from a fixed set of random inputs: every run of the
// suite tries a few thousand.
TEST(SerializaDocumento, ArvoresAleatoriasComoOSalvador) {
    QRandomGenerator gerador(20241217);
    for (int n = 0; n < 3000; ++n) {
        QByteArray bytes(int(gerador.bounded(1, 600)), '\0');
        for (char& b : bytes)
            b = char(gerador.bounded(256));
        int opcoes = 0;
        teste::ArvoreXmlDeBytes arvore(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       std::size_t(bytes.size()));
        const teste::DocumentoXml doc = arvore.monta(opcoes);
        const QByteArray libxml2 = teste::TextoDoSalvadorLibxml2(doc.get(), opcoes);
        const QByteArray nosso = SerializaDocumento(doc.get(), opcoes);
        ASSERT_EQ(nosso, libxml2) << "entrada " << n << " (" << bytes.toHex().toStdString()
                                  << "): " << Diferenca(nosso, libxml2);
    }
}
