// Validation against the published XSD set, with xmllint as the second opinion.
#include "NfceTeste.h"
#include "SSLTeste.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace velk;
using namespace velk::teste;

namespace {

// Validar and xmllint both read this file, so a difference between their answers cannot come from
// the schema.
const QString kSchemaNFe = QStringLiteral(VELK_SCHEMAS_DIR "/nfe_v4.00.xsd");

// Exit code 0 means valid. The tool reads a file, so the tests save a document before asking for
// this second opinion. It has to be installed where the test can start it.
ResultadoProcesso Xmllint(const QString& arquivo) {
    return Executa(QStringLiteral("xmllint"),
                   {QStringLiteral("--noout"), QStringLiteral("--schema"), kSchemaNFe, arquivo});
}

// Writing also moves the modification time to now; a test that depends on the old time must set it
// again afterwards.
void Grava(const QString& caminho, const QByteArray& dados) {
    QFile arquivo(caminho);
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    arquivo.write(dados);
}

} // namespace

TEST(ValidacaoSchema, NfceAssinadaEValidaEQuebradaNao) {
    AmbienteAssinatura a;
    const QByteArray assinada =
        a.ssl.Assinar(NfceTeste(), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    // A leftover text shows that a successful validation clears the error.
    QString erro = QStringLiteral("resto");
    EXPECT_TRUE(a.ssl.Validar(assinada, kSchemaNFe, erro)) << erro.toStdString();
    EXPECT_TRUE(erro.isEmpty());
    const QString arquivoValido =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("nfce-valida.xml"), assinada);
    EXPECT_EQ(Xmllint(arquivoValido).codigo, 0);

    // Removing natOp also breaks the signature digest, but the error expected below names the
    // missing element: Validar judges the structure, not the signature.
    QByteArray quebrada = assinada;
    quebrada.replace("<natOp>Venda</natOp>", "");
    EXPECT_FALSE(a.ssl.Validar(quebrada, kSchemaNFe, erro));
    EXPECT_TRUE(erro.startsWith(QStringLiteral(" --> 18"))) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QStringLiteral("natOp"))) << erro.toStdString();
    const QString arquivoQuebrado =
        GravaSaida(QStringLiteral("signed"), QStringLiteral("nfce-quebrada.xml"), quebrada);
    EXPECT_NE(Xmllint(arquivoQuebrado).codigo, 0);

    // The signed text validated again, after another document: same answer.
    EXPECT_TRUE(a.ssl.Validar(assinada, kSchemaNFe, erro)) << erro.toStdString();
    // 100 items are still one schema-valid receipt.
    EXPECT_TRUE(a.ssl.Validar(
        a.ssl.Assinar(NfceComItens(100), QStringLiteral("NFe"), QStringLiteral("infNFe")),
        kSchemaNFe, erro))
        << erro.toStdString();
}

TEST(ValidacaoSchema, ErrosDoSchemaEDoDocumento) {
    AmbienteAssinatura a;
    QString erro;
    // A schema path that is empty or leads to no file raises an exception. The two failures
    // further down return false with a text instead.
    EXPECT_EQ(MensagemDe([&] { a.ssl.Validar(NfceTeste(), QString(), erro); }),
              QStringLiteral("Arquivo de Schema não especificado"));
    const QString falta = QStringLiteral(VELK_SCHEMAS_DIR "/nao_existe.xsd");
    EXPECT_EQ(MensagemDe([&] { a.ssl.Validar(NfceTeste(), falta, erro); }),
              QStringLiteral("Arquivo \r\n") + falta + QStringLiteral("\r\nNão encontrado"));

    // The file exists and is XML, but it is a receipt and not a schema, so it fails when the
    // schema is compiled, before the document matters.
    EXPECT_FALSE(a.ssl.Validar(NfceTeste(), PastaDados() + QStringLiteral("/nfce.xml"), erro));
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro: Schema inválido --> ")))
        << erro.toStdString();

    // The elements are never closed, so parsing fails before any rule of the schema is applied.
    EXPECT_FALSE(a.ssl.Validar("<NFe><infNFe>", kSchemaNFe, erro));
    EXPECT_TRUE(
        erro.startsWith(QStringLiteral("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ")))
        << erro.toStdString();
}

// A schema is compiled once per file and modification time.
TEST(ValidacaoSchema, SchemaGuardadoAteOArquivoMudar) {
    AmbienteAssinatura a;
    QTemporaryDir pasta;
    const QString schema = pasta.filePath(QStringLiteral("teste.xsd"));
    // The type decides the answer for the same document: "texto" is a valid xs:string but not a
    // valid xs:int. The result therefore tells which schema content was used.
    const auto schemaDoTipo = [](const char* tipo) {
        return QByteArray("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                          "<xs:element name=\"a\" type=\"xs:") +
               tipo + "\"/></xs:schema>";
    };
    Grava(schema, schemaDoTipo("string"));
    // A fixed moment in the past can be set again exactly after the file is rewritten.
    const QDateTime momento = QDateTime::currentDateTimeUtc().addSecs(-60);
    QFile arquivo(schema);
    // Qt sets file times on an open file only, and ReadWrite opens it without cutting its content.
    ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(arquivo.setFileTime(momento, QFileDevice::FileModificationTime));
    arquivo.close();
    QString erro;
    EXPECT_TRUE(a.ssl.Validar("<a>texto</a>", schema, erro)) << erro.toStdString();

    // New content under the same modification time: the compiled schema stays.
    Grava(schema, schemaDoTipo("int"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(arquivo.setFileTime(momento, QFileDevice::FileModificationTime));
    arquivo.close();
    EXPECT_TRUE(a.ssl.Validar("<a>texto</a>", schema, erro));

    // The content has been xs:int since the last write; just the time moves, by 30 seconds. The
    // rejection below thus comes from compiling the file again.
    ASSERT_TRUE(arquivo.open(QIODevice::ReadWrite));
    ASSERT_TRUE(arquivo.setFileTime(momento.addSecs(30), QFileDevice::FileModificationTime));
    arquivo.close();
    EXPECT_FALSE(a.ssl.Validar("<a>texto</a>", schema, erro));
    EXPECT_TRUE(erro.startsWith(QStringLiteral(" --> "))) << erro.toStdString();
}

// One compiled schema serves the validations of several threads at once.
TEST(ValidacaoSchema, ValidacoesEmVariasThreads) {
    AmbienteAssinatura a;
    const QByteArray valida =
        a.ssl.Assinar(NfceComItens(20), QStringLiteral("NFe"), QStringLiteral("infNFe"));
    QByteArray quebrada = valida;
    quebrada.replace("<natOp>Venda</natOp>", "");
    // The threads just count, and the checks run after the join, in the test's own thread.
    std::atomic<int> certas{0}, erradas{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            // Each thread has its own TDFeSSL, so what they have in common is the compiled schema.
            TDFeSSL ssl;
            ssl.SetSSLXmlSignLib(xsLibXml2);
            for (int i = 0; i < 20; ++i) {
                QString erro;
                // Neighbouring threads take opposite documents in the same round: with i = 0, even
                // threads validate the good one and odd threads the broken one. An answer or error
                // text that leaked between threads would show up as a wrong result.
                const bool deveValer = (t + i) % 2 == 0;
                const bool valeu = ssl.Validar(deveValer ? valida : quebrada, kSchemaNFe, erro);
                (valeu == deveValer && erro.isEmpty() == deveValer ? certas : erradas)++;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // 8 threads times 20 rounds. A round counts as right when both the result and the presence of
    // an error text fit the document.
    EXPECT_EQ(certas.load(), 160);
    EXPECT_EQ(erradas.load(), 0);
}
