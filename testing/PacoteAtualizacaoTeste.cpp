/*
 * Builds signed update packages in memory. MontaPacoteAtualizacao() writes the manifest from the
 * files' declared contents, signs those exact bytes, then zips manifest, signature and files in a
 * temporary folder and returns the archive's bytes. PosFalsa() makes a program to put in such a
 * package, and GravaExecutavel() puts one on disk. Failures in building or writing are thrown as
 * std::runtime_error.
 */
#include "PacoteAtualizacaoTeste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace velk::teste {

namespace {

struct LiberaBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaCms {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};

// CMS_DETACHED leaves the signed data out of the result, and CMS_BINARY keeps OpenSSL from
// translating line ends, so the signature covers the bytes as they are. The input BIO reads
// `dados` in place, without a copy.
QByteArray AssinaDestacado(const QByteArray& dados, const CertificadoTeste& editor) {
    std::unique_ptr<BIO, LiberaBio> entrada(BIO_new_mem_buf(dados.constData(), int(dados.size())));
    std::unique_ptr<CMS_ContentInfo, LiberaCms> cms(
        CMS_sign(editor.x509(), editor.chave(), nullptr, entrada.get(), CMS_BINARY | CMS_DETACHED));
    if (!cms)
        throw std::runtime_error("CMS_sign falhou");
    std::unique_ptr<BIO, LiberaBio> saida(BIO_new(BIO_s_mem()));
    if (i2d_CMS_bio(saida.get(), cms.get()) != 1)
        throw std::runtime_error("i2d_CMS_bio falhou");
    char* p = nullptr;
    const long n = BIO_get_mem_data(saida.get(), &p);
    // The pointer is into the BIO's own memory, so the bytes are copied before `saida` is freed.
    return QByteArray(p, n);
}

// Adds one entry, replacing one of the same name. At least one byte is allocated even for empty
// content, since malloc(0) may return null.
void Adiciona(zip_t* zip, const QString& nome, const QByteArray& conteudo, bool executavel,
              bool link = false) {
    // libzip reads the buffer when the archive is closed: it gets a copy it frees.
    void* copia = ::malloc(size_t(std::max<qsizetype>(conteudo.size(), 1)));
    std::memcpy(copia, conteudo.constData(), size_t(conteudo.size()));
    zip_source_t* fonte = zip_source_buffer(zip, copia, zip_uint64_t(conteudo.size()), 1);
    if (!fonte) {
        ::free(copia);
        throw std::runtime_error("zip_source_buffer falhou");
    }
    const zip_int64_t i =
        zip_file_add(zip, nome.toUtf8().constData(), fonte, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) {
        // The archive takes over the source only when the add succeeds; until then it is the
        // caller's to free, and it frees the copy with it.
        zip_source_free(fonte);
        throw std::runtime_error(zip_strerror(zip));
    }
    // The Unix mode goes in the upper 16 bits of the attributes: 0120000 marks a symbolic link,
    // 0100000 a regular file. A link wins over `executavel`.
    const zip_uint32_t modo = (link ? 0120777u : executavel ? 0100755u : 0100644u) << 16;
    zip_file_set_external_attributes(zip, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, modo);
}

} // namespace

QByteArray MontaPacoteAtualizacao(const QList<ArquivoPacoteTeste>& arquivos,
                                  const CertificadoTeste& editor, const OpcoesPacoteTeste& opcoes) {
    // Sizes and hashes come from `conteudo`, even for a name that `conteudoNoArquivo` replaces
    // below; that is how an entry comes to disagree with a validly signed manifest.
    QByteArray manifesto;
    for (const ArquivoPacoteTeste& a : arquivos)
        manifesto += a.nome.toUtf8() + '\t' + QByteArray::number(a.conteudo.size()) + '\t' +
                     QCryptographicHash::hash(a.conteudo, QCryptographicHash::Sha256).toHex() +
                     '\n';
    const QByteArray assinatura = AssinaDestacado(manifesto, editor);

    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("pacote.zip"));
    int erro = 0;
    zip_t* zip = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!zip)
        throw std::runtime_error("zip_open falhou");
    try {
        Adiciona(zip, QStringLiteral("manifesto.txt"), manifesto, false);
        Adiciona(zip, QStringLiteral("manifesto.p7s"), assinatura, false);
        for (const ArquivoPacoteTeste& a : arquivos)
            Adiciona(zip, a.nome, opcoes.conteudoNoArquivo.value(a.nome, a.conteudo), a.executavel,
                     a.linkSimbolico);
    } catch (...) {
        // Drops the archive without writing it, and frees the handle.
        zip_discard(zip);
        throw;
    }
    // The file is written here, so it can be read only afterwards. A failed close leaves the
    // handle open, hence the discard.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("zip_close falhou");
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("pacote ilegível");
    return f.readAll();
}

QByteArray PosFalsa(const QString& versao) {
    QTemporaryDir dir;
    const QString secao = dir.filePath(QStringLiteral("versao.bin"));
    const QString saida = dir.filePath(QStringLiteral("VELK_NFCe"));
    QByteArray texto = versao.toLatin1();
    texto.resize(32, '\0');
    QFile f(secao);
    if (!f.open(QIODevice::WriteOnly) || f.write(texto) != texto.size())
        throw std::runtime_error("versao.bin");
    // Flushes the bytes to disk before objcopy reads them.
    f.close();
    QProcess objcopy;
    objcopy.start(QStringLiteral("objcopy"),
                  {QStringLiteral("--update-section"), QStringLiteral(".velk_versao=") + secao,
                   QStringLiteral(VELK_POS_FALSA), saida});
    if (!objcopy.waitForFinished(60000) || objcopy.exitCode() != 0)
        throw std::runtime_error("objcopy: " + objcopy.readAllStandardError().toStdString());
    QFile pronto(saida);
    if (!pronto.open(QIODevice::ReadOnly))
        throw std::runtime_error("objcopy não gerou o programa");
    return pronto.readAll();
}

void GravaExecutavel(const QString& caminho, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error(("não gravou " + caminho).toStdString());
    // Closed first so the content is complete; chmod then sets the mode exactly, whatever the
    // umask.
    f.close();
    ::chmod(QFile::encodeName(caminho).constData(), 0755);
}

} // namespace velk::teste
