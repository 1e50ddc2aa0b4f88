/*
 * Checks the atomic and the disposable file writes in a temporary folder: content and mode after a
 * success, and old content kept with no stray file after a failure. The helpers read a file, its
 * mode and the process umask, so the expected modes follow the environment the test runs in. The
 * durable-write counter is compared as a difference, since earlier writes may already have raised
 * it.
 */
#include "UArquivoAtomico.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velk;

namespace {

// A file that cannot be opened reads as empty, so the tests compare with non-empty content to tell
// the two apart.
QByteArray le(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modo(const QString& caminho) {
    // Zeroed first, so that a failed stat gives mode 0 rather than garbage.
    struct stat st {};
    ::stat(QFile::encodeName(caminho).constData(), &st);
    return st.st_mode & 07777;
}

mode_t umaskDoProcesso() {
    // umask can only be read by setting it, so the old value is put back at once; another thread
    // creating a file in between would get 022.
    const mode_t atual = ::umask(022);
    ::umask(atual);
    return atual;
}

} // namespace

// The mode a file ends with: a key file is the owner's alone even when it
// replaces a file readable by all; otherwise an existing file keeps its mode.
TEST(ArquivoAtomico, ConteudoEPermissoes) {
    QTemporaryDir pasta;
    const struct Caso {
        const char* nome;
        int modoAnterior; // -1: no file before
        TPermissaoArquivo permissao;
        int esperado; // -1: what the umask gives
    } casos[] = {
        {"novo.xml", -1, TPermissaoArquivo::Mantem, -1},
        {"existente.ini", 0640, TPermissaoArquivo::Mantem, 0640},
        {"chave.pfx", 0644, TPermissaoArquivo::SoDono, 0600},
        {"chave-nova.pfx", -1, TPermissaoArquivo::SoDono, 0600},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = pasta.filePath(QString::fromUtf8(c.nome));
        if (c.modoAnterior >= 0) {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Longer than "novo", so an overwrite in place without truncation would leave a tail
            // and fail the content check.
            f.write("antigo conteúdo bem mais longo que o novo");
            f.close();
            ASSERT_EQ(::chmod(QFile::encodeName(arquivo).constData(), mode_t(c.modoAnterior)), 0);
        }
        QString erro;
        ASSERT_TRUE(GravaArquivoAtomico(arquivo, "novo", &erro, c.permissao)) << erro.toStdString();
        EXPECT_EQ(le(arquivo), QByteArray("novo"));
        // With a umask of 022 a new file is expected as 0644.
        const mode_t esperado = c.esperado >= 0 ? mode_t(c.esperado) : (0666 & ~umaskDoProcesso());
        EXPECT_EQ(modo(arquivo), esperado);
    }
    // Four cases, four files: a fifth entry would be a leftover temporary; hidden names are listed
    // too.
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden).size(), 4)
        << "nenhum temporário fica na pasta";
}

TEST(ArquivoAtomico, FalhaDizPorqueEMantemOAntigo) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("nota.xml"));
    ASSERT_TRUE(GravaArquivoAtomico(arquivo, "<antiga/>"));

    // A folder that does not exist.
    QString erro;
    EXPECT_FALSE(GravaArquivoAtomico(pasta.filePath(QStringLiteral("falta/n.xml")), "x", &erro));
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Não foi possível gravar o arquivo ") +
                                pasta.filePath(QStringLiteral("falta/n.xml")) + u':'))
        << erro.toStdString();

    // A disk that refuses the bytes half-way.
    erro.clear();
    bool gravou = true;
    {
        // Lives only for the write, so the checks after the block run without it; 1000 bytes are
        // asked of a limit of 100.
        teste::DiscoCheio disco(100);
        gravou = GravaArquivoAtomico(arquivo, QByteArray(1000, 'x'), &erro);
    }
    EXPECT_FALSE(gravou);
    EXPECT_FALSE(erro.isEmpty());
    EXPECT_EQ(le(arquivo), QByteArray("<antiga/>"));
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"nota.xml"});
}

// A transcript is replaced whole like a kept file, and a refused write keeps
// the old one; only the kept files are flushed to disk.
TEST(ArquivoAtomico, DescartavelSubstituiSemSincronizar) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("1-env-lot.xml"));
    const std::int64_t antes = GravacoesDuraveis();
    QString erro;
    ASSERT_TRUE(GravaArquivoDescartavel(arquivo, "<antigo/>", &erro)) << erro.toStdString();
    ASSERT_TRUE(GravaArquivoDescartavel(arquivo, "<novo/>", &erro)) << erro.toStdString();
    EXPECT_EQ(le(arquivo), QByteArray("<novo/>"));
    EXPECT_EQ(modo(arquivo), 0666 & ~umaskDoProcesso());
    EXPECT_EQ(GravacoesDuraveis(), antes);

    bool gravou = true;
    {
        teste::DiscoCheio disco(100);
        gravou = GravaArquivoDescartavel(arquivo, QByteArray(1000, 'x'), &erro);
    }
    EXPECT_FALSE(gravou);
    EXPECT_EQ(le(arquivo), QByteArray("<novo/>"));
    EXPECT_EQ(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"1-env-lot.xml"});

    ASSERT_TRUE(GravaArquivoAtomico(arquivo, "<guardado/>", &erro)) << erro.toStdString();
    // The same name written the durable way raises the counter by exactly one.
    EXPECT_EQ(GravacoesDuraveis(), antes + 1);
}
