// The manifest of an update package read line by line, on the files of the
// tests' data (the fuzzer's seeds and what it found): each one gives its list
// of files or its refusal, as the table says. A new file in the folder needs
// its line in the table.
#include "UPacote.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using atualizador::EPacoteInvalido;
using atualizador::LeManifesto;
using atualizador::TArquivoPacote;

namespace {

// The macro has to expand to a string literal, because it is joined to the rest of the path at
// compile time.
const QString Pasta = QStringLiteral(VELK_TESTING_DIR "/data/manifesto");

QByteArray Le(const QString& nome) {
    QFile f(Pasta + u'/' + nome);
    // EXPECT is used because ASSERT needs a void function. When the open fails the test is marked
    // failed but goes on, with the empty bytes that readAll gives.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
    return f.readAll();
}

// The names read, or "recusado: <why>".
QStringList Resultado(const QByteArray& manifesto) {
    // Names come out in the order LeManifesto gives them. Just EPacoteInvalido becomes text;
    // another exception leaves this function and fails the test that called it.
    try {
        QStringList nomes;
        for (const TArquivoPacote& a : LeManifesto(manifesto))
            nomes << a.nome;
        return nomes;
    } catch (const EPacoteInvalido& e) {
        // A refusal is a list of one string, so callers compare it in the same way as a list of
        // names.
        return {QStringLiteral("recusado: ") + QString::fromUtf8(e.what())};
    }
}

} // namespace

TEST(Manifesto, ArquivosDosDados) {
    // Keyed by bare file name, as entryList gives it. The names are in manifest order, which the
    // comparison below depends on.
    const QMap<QString, QStringList> casos = {
        {QStringLiteral("bom-programa-e-relatorio.txt"),
         {QStringLiteral("VELK_NFCe"), QStringLiteral("VELK_NFCe_Update"),
          QStringLiteral("Report/NFCe.json")}},
        {QStringLiteral("bom-pastas.txt"),
         {QStringLiteral("Skin/padrao/carregando.jpg"),
          QStringLiteral("Schemas/ve400/nfe_v4.00.xsd")}},
        {QStringLiteral("recusado-fora-da-pasta.txt"),
         {QStringLiteral("recusado: Arquivo fora da pasta do programa: ../fora.txt")}},
        {QStringLiteral("recusado-repetido.txt"),
         {QStringLiteral("recusado: Arquivo repetido no manifesto: velk_nfce")}},
        {QStringLiteral("recusado-pasta-de-trabalho.txt"),
         {QStringLiteral("recusado: Arquivo fora da pasta do programa: Atualizacao/AT_NFCe.exe")}},
        {QStringLiteral("recusado-tamanho-negativo.txt"),
         {QStringLiteral("recusado: Manifesto malformado")}},
    };
    const QStringList arquivos = QDir(Pasta).entryList(QDir::Files, QDir::Name);
    // With an empty or missing folder the loop would run zero times and the test would pass
    // without checking anything.
    ASSERT_FALSE(arquivos.isEmpty()) << Pasta.toStdString();
    for (const QString& arquivo : arquivos) {
        SCOPED_TRACE(arquivo.toStdString());
        // Without this stop, casos.value would give an empty list for an unknown file and the
        // failure would not say that the table lacks its line.
        ASSERT_TRUE(casos.contains(arquivo)) << "arquivo dos dados sem caso na tabela";
        EXPECT_EQ(Resultado(Le(arquivo)).join(u'\n').toStdString(),
                  casos.value(arquivo).join(u'\n').toStdString());
    }
}

TEST(Manifesto, CamposDeCadaLinha) {
    const QByteArray hash("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const QList<TArquivoPacote> arquivos =
        LeManifesto("VELK_NFCe\t0\t" + hash.toUpper() + "\n\nReport/A\t42\t" + hash);
    // ASSERT, since the indexing below needs both entries to exist.
    ASSERT_EQ(arquivos.size(), 2);
    EXPECT_EQ(arquivos[0].nome, QStringLiteral("VELK_NFCe"));
    EXPECT_EQ(arquivos[0].tamanho, 0);
    EXPECT_EQ(arquivos[0].sha256, hash) << "o resumo é guardado em minúsculas";
    EXPECT_EQ(arquivos[1].nome, QStringLiteral("Report/A"));
    EXPECT_EQ(arquivos[1].tamanho, 42);

    // The hash has 64 digits, so left(63) is one short. The other rows vary the number of fields,
    // the size or the path, and keep the full hash where they have one.
    const struct {
        const char* nome;
        QByteArray manifesto;
        const char* motivo;
    } recusas[] = {
        {"vazio", QByteArray(), "Manifesto vazio"},
        {"só linhas vazias", "\n\n", "Manifesto vazio"},
        {"dois campos", "VELK_NFCe\t0\n", "Manifesto malformado"},
        {"quatro campos", "VELK_NFCe\t0\t" + hash + "\tx\n", "Manifesto malformado"},
        {"tamanho não numérico", "VELK_NFCe\tdez\t" + hash + "\n", "Manifesto malformado"},
        {"resumo curto", "VELK_NFCe\t0\t" + hash.left(63) + "\n", "Manifesto malformado"},
        {"caminho absoluto", "/etc/passwd\t0\t" + hash + "\n",
         "Arquivo fora da pasta do programa: /etc/passwd"},
        {"barra invertida", "a\\b\t0\t" + hash + "\n", "Arquivo fora da pasta do programa: a\\b"},
        {"componente vazio", "a//b\t0\t" + hash + "\n", "Arquivo fora da pasta do programa: a//b"},
    };
    for (const auto& c : recusas) {
        SCOPED_TRACE(c.nome);
        // The whole message is compared, so for a path refusal the offending name must appear in
        // it exactly as it was written in the manifest.
        EXPECT_EQ(Resultado(c.manifesto).join(u'\n').toStdString(),
                  (QStringLiteral("recusado: ") + QString::fromUtf8(c.motivo)).toStdString());
    }
}
