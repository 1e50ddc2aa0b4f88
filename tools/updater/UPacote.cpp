/*
 * Checks a signed ZIP of program files and swaps those files into the program folder, keeping the
 * old ones for a rollback. VerificaPacote reads the manifest and its signature, checks the
 * signature, parses the manifest, compares it with the archive's entries and only then unpacks;
 * the order matters because manifest names become paths on disk. A failed check ends in Recusa,
 * which throws. TInstalacao then works by renames from the list VerificaPacote returned, recording
 * each step so that Desfaz can reverse it.
 */
#include "UPacote.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <memory>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <zip.h>

namespace atualizador {

namespace {

const char* const Manifesto = "manifesto.txt";
const char* const Assinatura = "manifesto.p7s";
// These limits bound what is read into memory before the signature has been checked: 1 MiB for the
// manifest, 64 KiB for the signature.
constexpr qint64 TamanhoMaximoManifesto = 1 << 20;
constexpr qint64 TamanhoMaximoAssinatura = 1 << 16;

struct LiberaZip {
    // Closes the archive without writing anything back, which suits one opened read-only.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct LiberaArquivoZip {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct LiberaBio {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct LiberaCms {
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};
struct LiberaLoja {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct LiberaPilha {
    // Frees the stack alone: CMS_get0_signers only lends the certificates, which still belong to
    // the CMS structure and would otherwise be freed twice.
    void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};
using ZipPtr = std::unique_ptr<zip_t, LiberaZip>;
using ArquivoZipPtr = std::unique_ptr<zip_file_t, LiberaArquivoZip>;

[[noreturn]] void Recusa(const QString& porque) {
    throw EPacoteInvalido(porque.toStdString());
}

// Drains OpenSSL's error queue, oldest entry first, so one message carries the whole chain of
// causes and nothing is left for the next one.
QString ErroOpenSsl() {
    QString texto;
    while (const unsigned long codigo = ERR_get_error()) {
        char linha[256];
        ERR_error_string_n(codigo, linha, sizeof linha);
        if (!texto.isEmpty())
            texto += QStringLiteral("; ");
        texto += QString::fromLatin1(linha);
    }
    return texto;
}

// A name that stays inside the program folder and outside the updater's own
// work folder: no absolute path, no "..", no backslash, no control character.
bool NomeSeguro(const QString& nome) {
    // The limit of 255 counts the UTF-16 units of the whole relative path, not of each folder
    // name.
    if (nome.isEmpty() || nome.size() > 255 || nome.startsWith(u'/') || nome.contains(u'\\') ||
        nome.contains(u':'))
        return false;
    for (QChar c : nome)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    // The split keeps empty parts, so "a//b" and "a/" are refused just as "a/../b" is.
    const QStringList partes = nome.split(u'/');
    for (const QString& p : partes)
        if (p.isEmpty() || p == QStringLiteral(".") || p == QStringLiteral(".."))
            return false;
    // Only the first folder counts: "atualizacao/x" is refused, "Skin/Atualizacao/x" passes.
    return partes.first().compare(QStringLiteral("Atualizacao"), Qt::CaseInsensitive) != 0;
}

QByteArray LeEntrada(zip_t* zip, const char* nome, qint64 limite) {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat(zip, nome, 0, &info) != 0)
        Recusa(QStringLiteral("O pacote não traz ") + QString::fromLatin1(nome));
    // The declared size is checked before it sets the buffer's length, so an oversized entry is
    // refused without allocating for it.
    if (!(info.valid & ZIP_STAT_SIZE) || qint64(info.size) > limite)
        Recusa(QString::fromLatin1(nome) + QStringLiteral(" grande demais"));
    ArquivoZipPtr f(zip_fopen(zip, nome, 0));
    if (!f)
        Recusa(QString::fromLatin1(nome) + QStringLiteral(": ") +
               QString::fromUtf8(zip_strerror(zip)));
    QByteArray dados(qsizetype(info.size), '\0');
    if (zip_fread(f.get(), dados.data(), info.size) != zip_int64_t(info.size))
        Recusa(QString::fromLatin1(nome) + QStringLiteral(" ilegível"));
    return dados;
}

// Gives the subject's first common name, or an empty string when there is none or it cannot be
// converted. ConfereAssinatura has already refused an empty expected name, so an empty result
// never matches.
QString NomeComum(X509* certificado) {
    X509_NAME* nome = X509_get_subject_name(certificado);
    const int i = X509_NAME_get_index_by_NID(nome, NID_commonName, -1);
    if (i < 0)
        return {};
    unsigned char* texto = nullptr;
    const int n =
        ASN1_STRING_to_UTF8(&texto, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
    if (n < 0)
        return {};
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(texto), n);
    OPENSSL_free(texto);
    return r;
}

// Returns only when the signature covers these manifest bytes, its certificate chains to the
// configured root, and the single signer has the code-signing usage and exactly the expected
// common name, case included.
void ConfereAssinatura(const QByteArray& manifesto, const QByteArray& assinatura,
                       const TConfiancaPacote& confianca) {
    if (confianca.raiz.isEmpty() || confianca.editor.isEmpty())
        Recusa(QStringLiteral("Raiz confiável ou editor do pacote não configurados"));
    // Errors left in the queue by earlier calls would otherwise appear in the texts ErroOpenSsl
    // builds below.
    ERR_clear_error();
    std::unique_ptr<X509_STORE, LiberaLoja> loja(X509_STORE_new());
    if (!loja ||
        X509_STORE_load_file(loja.get(), QFile::encodeName(confianca.raiz).constData()) != 1)
        Recusa(QStringLiteral("Raiz confiável ilegível: ") + confianca.raiz);
    // The purpose is the code-signing usage, checked below on the signer.
    X509_STORE_set_purpose(loja.get(), X509_PURPOSE_ANY);

    std::unique_ptr<BIO, LiberaBio> entrada(
        BIO_new_mem_buf(assinatura.constData(), int(assinatura.size())));
    std::unique_ptr<CMS_ContentInfo, LiberaCms> cms(d2i_CMS_bio(entrada.get(), nullptr));
    if (!cms)
        Recusa(QStringLiteral("Assinatura ilegível: ") + ErroOpenSsl());
    std::unique_ptr<BIO, LiberaBio> conteudo(
        BIO_new_mem_buf(manifesto.constData(), int(manifesto.size())));
    // The signature is detached, so the manifest is handed in as the content. CMS_BINARY keeps its
    // bytes from being translated as text, which would change the digest.
    if (CMS_verify(cms.get(), nullptr, loja.get(), conteudo.get(), nullptr, CMS_BINARY) != 1)
        Recusa(QStringLiteral("Assinatura inválida: ") + ErroOpenSsl());

    // The signers can be asked for only after CMS_verify has succeeded, since that call is what
    // ties them to certificates.
    std::unique_ptr<STACK_OF(X509), LiberaPilha> assinantes(CMS_get0_signers(cms.get()));
    if (!assinantes || sk_X509_num(assinantes.get()) != 1)
        Recusa(QStringLiteral("O pacote deve ter um único assinante"));
    X509* editor = sk_X509_value(assinantes.get(), 0);
    // The flag is tested first because OpenSSL reports all usage bits as set when a certificate
    // has no extended key usage extension; the second test alone would accept it.
    if (!(X509_get_extension_flags(editor) & EXFLAG_XKUSAGE) ||
        !(X509_get_extended_key_usage(editor) & XKU_CODE_SIGN))
        Recusa(QStringLiteral("O certificado do assinante não é de assinatura de código"));
    const QString nome = NomeComum(editor);
    if (nome != confianca.editor)
        Recusa(QStringLiteral("Editor não esperado: ") + nome);
}

// Unpacks one file, counting its size and digest on the way.
void Extrai(zip_t* zip, const TArquivoPacote& a, const QString& destino) {
    const QByteArray nome = a.nome.toUtf8();
    // Looks the name up by its raw bytes, the same form in which VerificaPacote compared the
    // entries with the manifest.
    const zip_int64_t indice = zip_name_locate(zip, nome.constData(), ZIP_FL_ENC_RAW);
    if (indice < 0)
        Recusa(QStringLiteral("O pacote não traz ") + a.nome);
    ArquivoZipPtr f(zip_fopen_index(zip, zip_uint64_t(indice), 0));
    if (!f)
        Recusa(a.nome + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(zip)));
    if (!QDir().mkpath(QFileInfo(destino).absolutePath()))
        throw std::runtime_error(("Não foi possível criar a pasta de " + a.nome).toStdString());
    QFile saida(destino);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(
            (destino + QStringLiteral(": ") + saida.errorString()).toStdString());
    QCryptographicHash digest(QCryptographicHash::Sha256);
    qint64 total = 0;
    char bloco[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f.get(), bloco, sizeof bloco);
        if (n < 0)
            Recusa(a.nome + QStringLiteral(" ilegível no pacote"));
        if (n == 0)
            break;
        total += n;
        // Tested before the block is written, so an entry that expands beyond its manifest size
        // never puts more than that size on disk.
        if (total > a.tamanho)
            Recusa(QStringLiteral("Tamanho diferente do manifesto: ") + a.nome);
        digest.addData(QByteArrayView(bloco, qsizetype(n)));
        if (saida.write(bloco, n) != n)
            throw std::runtime_error(
                (destino + QStringLiteral(": ") + saida.errorString()).toStdString());
    }
    if (total != a.tamanho)
        Recusa(QStringLiteral("Tamanho diferente do manifesto: ") + a.nome);
    if (digest.result().toHex() != a.sha256)
        Recusa(QStringLiteral("Resumo SHA-256 diferente do manifesto: ") + a.nome);
    // flush hands Qt's buffer to the system and fsync sends it to the disk, so Instala later
    // renames files whose contents are already stored.
    if (!saida.flush() || ::fsync(saida.handle()) != 0)
        throw std::runtime_error(
            (destino + QStringLiteral(": ") + saida.errorString()).toStdString());
    // The mode the maker gave (a program stays executable); nothing beyond rwx.
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    mode_t modo = 0644;
    // Unix archives keep the mode in the upper 16 bits. Attributes 0x81ED0000 give 0100755, which
    // has execute bits, so the file gets 0755; 0x81A40000 gives 0100644 and the file stays 0644.
    if (zip_file_get_external_attributes(zip, zip_uint64_t(indice), 0, &sistema, &atributos) == 0 &&
        sistema == ZIP_OPSYS_UNIX && ((atributos >> 16) & 0111))
        modo = 0755;
    ::fchmod(saida.handle(), modo);
}

// An entry made on Unix whose mode says symbolic link.
bool EntradaELink(zip_t* zip, zip_uint64_t indice) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    return zip_file_get_external_attributes(zip, indice, 0, &sistema, &atributos) == 0 &&
           sistema == ZIP_OPSYS_UNIX && S_ISLNK(mode_t(atributos >> 16));
}

bool Renomeia(const QString& de, const QString& para) {
    // POSIX rename replaces an existing target file, which QFile::rename would refuse to do. It
    // fails between file systems, so the new, kept and program folders must share one.
    return std::rename(QFile::encodeName(de).constData(), QFile::encodeName(para).constData()) == 0;
}

} // namespace

QList<TArquivoPacote> LeManifesto(const QByteArray& manifesto) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    QList<TArquivoPacote> arquivos;
    QSet<QString> vistos;
    for (const QByteArray& linha : manifesto.split('\n')) {
        // A final line break leaves an empty last piece after the split; blank lines are passed
        // over the same way.
        if (linha.isEmpty())
            continue;
        const QList<QByteArray> campos = linha.split('\t');
        if (campos.size() != 3)
            Recusa(QStringLiteral("Manifesto malformado"));
        TArquivoPacote a;
        a.nome = QString::fromUtf8(campos[0]);
        bool ok = false;
        a.tamanho = campos[1].toLongLong(&ok);
        // Stored in lower case because Extrai compares it with the output of toHex, which is lower
        // case; a manifest in upper case is thus accepted too.
        a.sha256 = campos[2].toLower();
        if (!ok || a.tamanho < 0 || !hex.match(QString::fromLatin1(a.sha256)).hasMatch())
            Recusa(QStringLiteral("Manifesto malformado"));
        if (!NomeSeguro(a.nome))
            Recusa(QStringLiteral("Arquivo fora da pasta do programa: ") + a.nome);
        // Names differing only in case count as repeated: after "Skin/a.jpg", "skin/A.jpg" is
        // refused.
        if (vistos.contains(a.nome.toLower()))
            Recusa(QStringLiteral("Arquivo repetido no manifesto: ") + a.nome);
        vistos.insert(a.nome.toLower());
        arquivos << a;
    }
    if (arquivos.isEmpty())
        Recusa(QStringLiteral("Manifesto vazio"));
    return arquivos;
}

QList<TArquivoPacote> VerificaPacote(const QString& pacote, const TConfiancaPacote& confianca,
                                     const QString& pastaNova) {
    // Leftovers of an earlier run must not mix with the files unpacked now.
    QDir(pastaNova).removeRecursively();
    try {
        int codigo = 0;
        ZipPtr zip(
            zip_open(QFile::encodeName(pacote).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &codigo));
        if (!zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, codigo);
            const QString texto = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
            Recusa(QStringLiteral("Pacote ilegível: ") + texto);
        }
        const QByteArray manifesto = LeEntrada(zip.get(), Manifesto, TamanhoMaximoManifesto);
        const QByteArray assinatura = LeEntrada(zip.get(), Assinatura, TamanhoMaximoAssinatura);
        ConfereAssinatura(manifesto, assinatura, confianca);
        const QList<TArquivoPacote> arquivos = LeManifesto(manifesto);

        // Every entry of the archive is the manifest's.
        QSet<QString> doManifesto;
        for (const TArquivoPacote& a : arquivos)
            doManifesto.insert(a.nome);
        // This pass finds entries the manifest lacks. The opposite case, a manifest name with no
        // entry, is caught by Extrai.
        const zip_int64_t total = zip_get_num_entries(zip.get(), 0);
        for (zip_int64_t i = 0; i < total; ++i) {
            const QString nome =
                QString::fromUtf8(zip_get_name(zip.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW));
            // Unpacked, a link would be a plain file holding the link's text
            // in place of a program file: refused before anything is written.
            if (EntradaELink(zip.get(), zip_uint64_t(i)))
                Recusa(QStringLiteral("Link simbólico no pacote: ") + nome);
            // The manifest and signature cannot list themselves, and folder entries carry no
            // contents: "Skin/" is checked as "Skin" and skipped, since Extrai creates the folders
            // it needs.
            if (nome == QLatin1String(Manifesto) || nome == QLatin1String(Assinatura) ||
                (nome.endsWith(u'/') && NomeSeguro(nome.chopped(1))))
                continue;
            if (!doManifesto.contains(nome))
                Recusa(QStringLiteral("Arquivo fora do manifesto: ") + nome);
        }
        if (!QDir().mkpath(pastaNova))
            throw std::runtime_error(("Não foi possível criar " + pastaNova).toStdString());
        for (const TArquivoPacote& a : arquivos)
            Extrai(zip.get(), a, pastaNova + u'/' + a.nome);
        return arquivos;
    } catch (const EPacoteInvalido&) {
        QDir(pastaNova).removeRecursively();
        throw;
    } catch (const std::exception& e) {
        // Failures such as a full disk are turned into EPacoteInvalido as well, so callers have
        // one type to catch for a package that could not be prepared.
        QDir(pastaNova).removeRecursively();
        throw EPacoteInvalido(e.what());
    }
}

QString DestinoNoPrograma(const QString& nome) {
    // The whole relative name is compared without regard to case, so "velk_nfce_update" is
    // redirected too.
    if (nome.compare(QStringLiteral("VELK_NFCe_Update"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("VELK_NFCe_Update_");
    return nome;
}

TInstalacao::TInstalacao(QString pastaPrograma, QString pastaNova, QString pastaAnterior)
    : m_programa(std::move(pastaPrograma)), m_nova(std::move(pastaNova)),
      m_anterior(std::move(pastaAnterior)) {}

void TInstalacao::Instala(const QList<TArquivoPacote>& arquivos) {
    // The copies kept by a previous installation are dropped here, so a rollback reaches back one
    // installation only.
    QDir(m_anterior).removeRecursively();
    if (!QDir().mkpath(m_anterior))
        throw std::runtime_error(("Não foi possível criar " + m_anterior).toStdString());
    try {
        for (const TArquivoPacote& a : arquivos) {
            const QString alvo = QDir::cleanPath(m_programa + u'/' + DestinoNoPrograma(a.nome));
            const QFileInfo atual(alvo);
            // exists() follows links and says false for one whose target is gone; isSymLink()
            // makes sure such a link is moved aside too.
            if (atual.exists() || atual.isSymLink()) {
                const QString guardado = m_anterior + u'/' + DestinoNoPrograma(a.nome);
                if (!QDir().mkpath(QFileInfo(guardado).absolutePath()) || !Renomeia(alvo, guardado))
                    throw std::runtime_error(("Não foi possível guardar " + alvo).toStdString());
                // Recorded as soon as the move succeeds, so if placing the new file fails next,
                // Desfaz still brings this one back.
                m_guardados.append({guardado, alvo});
            }
            if (!QDir().mkpath(QFileInfo(alvo).absolutePath()) ||
                !Renomeia(m_nova + u'/' + a.nome, alvo))
                throw std::runtime_error(("Não foi possível instalar " + alvo).toStdString());
            m_colocados << alvo;
        }
    } catch (...) {
        Desfaz();
        throw;
    }
    // Both lists are kept after success, so the caller can still call Desfaz on this object later.
    QDir(m_nova).removeRecursively();
}

bool TInstalacao::Desfaz() {
    bool ok = true;
    // New files go before the old ones return, because both use the same paths and the reverse
    // order would delete restored files. A file already gone counts as removed, and `&& ok` comes
    // last so that one failure does not stop the remaining steps.
    for (auto it = m_colocados.crbegin(); it != m_colocados.crend(); ++it)
        ok = (QFile::remove(*it) || !QFileInfo::exists(*it)) && ok;
    for (auto it = m_guardados.crbegin(); it != m_guardados.crend(); ++it)
        ok = Renomeia(it->first, it->second) && ok;
    // With the lists emptied, another call has nothing to move or delete.
    m_colocados.clear();
    m_guardados.clear();
    return ok;
}

} // namespace atualizador
