/*
 * Reads the installation's settings from velk.ini and supplies a fallback where one exists. The
 * getters go through Le, which builds a TIniFile for each call, so no value is kept here between
 * calls. Certificate passwords take their own path: ChaveSerie turns a serial number into the key
 * that both the reader and the writer use. GravaSenhaCertificado is the one function here that
 * changes the file.
 */
#include "UConfInstalacao.h"

#include "UCaminhos.h"
#include "UIniFile.h"
#include "USenhaHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ConfInstalacao {

namespace {

// Because of the trim, a value made only of blanks counts as missing in the callers' isEmpty
// tests.
QString Le(const char* secao, const char* chave) {
    return velk::TIniFile(Arquivo())
        .ReadString(QString::fromLatin1(secao), QString::fromLatin1(chave), QString())
        .trimmed();
}

} // namespace

QString Arquivo() {
    return velk::RaizVelk() + QStringLiteral("/etc/velk.ini");
}

QString UsuarioBanco() {
    const QString u = Le("Banco", "Usuario");
    return u.isEmpty() ? QStringLiteral("sysdba") : u;
}

QString SenhaBanco() {
    // The INI value wins over the environment variable, which is consulted only when the setting
    // is empty and is not trimmed.
    QString s = Le("Banco", "Senha");
    if (s.isEmpty())
        s = qEnvironmentVariable("VELK_DB_PASSWORD");
    return s.isEmpty() ? QStringLiteral("masterkey") : s;
}

QString HashSenhaMestre() {
    return Le("Seguranca", "SenhaMestre");
}

bool ConfereSenhaMestre(const QString& senha, bool aceitaMaiusculas) {
    const QString hash = HashSenhaMestre();
    if (hash.isEmpty() || senha.isEmpty())
        return false;
    // With the upper-case form accepted, "ABC" is checked as "abc", while "Abc" is refused without
    // a hash check. A password of digits alone equals both its lower-case and upper-case forms, so
    // it passes this test either way.
    const QString minusculas = senha.toLower();
    const bool soMinusculas = senha == minusculas;
    const bool soMaiusculas = senha == senha.toUpper();
    if (!soMinusculas && !(aceitaMaiusculas && soMaiusculas))
        return false;
    return ConfereSenha(minusculas, hash);
}

int CodAdministrador() {
    bool ok = false;
    // An empty text fails the conversion just as a non-number does; any number that parses, 0
    // included, is returned as it is.
    const int cod = Le("Seguranca", "CodAdministrador").toInt(&ok);
    return ok ? cod : -1;
}

QString HashSenhaAdministrador() {
    return Le("Seguranca", "SenhaAdministrador");
}

QString HashSenhaAdministradorReset() {
    return Le("Seguranca", "SenhaAdministradorReset");
}

QString ServidorEmailPadrao() {
    return Le("Email", "Servidor");
}

QString ContaEmailPadrao() {
    return Le("Email", "Conta");
}

QString SenhaEmailPadrao() {
    return Le("Email", "Senha");
}

QString EmailConsumidorPadrao() {
    return Le("Email", "ConsumidorPadrao").trimmed();
}

QString CPFProvisorio() {
    return Le("Atualizacao", "CPFProvisorio");
}

int CodUsuarioSuporte() {
    bool ok = false;
    const int cod = Le("Seguranca", "CodSuporte").toInt(&ok);
    return ok ? cod : 4826;
}

TResponsavelTecnico ResponsavelTecnico() {
    // Filled by position: the order must match the fields of TResponsavelTecnico, and as all are
    // QString the compiler would not notice a swap.
    return {Le("RespTec", "CNPJ"), Le("RespTec", "Contato"), Le("RespTec", "Email"),
            Le("RespTec", "Fone")};
}

QString PastaCertificados() {
    const QString pasta = Le("Certificados", "Pasta");
    // An unset folder is returned before any path mapping, so callers can still recognise it as
    // empty.
    return pasta.isEmpty() ? pasta : velk::MapeiaCaminho(pasta);
}

namespace {

const QString SecaoSenhas = QStringLiteral("SenhasCertificados");

// The key of a serial number: hexadecimal digits as the certificate gives
// them, without regard to case; nothing that could break the INI line.
QString ChaveSerie(const QString& numeroSerie) {
    const QString chave = numeroSerie.trimmed().toUpper();
    // The 127 limit is needed besides isLetterOrNumber, which also accepts accented and other
    // non-ASCII letters. " 0a1f " gives "0A1F", while "0A:1F" gives an empty key, which the
    // callers treat as invalid.
    for (QChar c : chave)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return QString();
    return chave;
}

} // namespace

// An empty result can mean an invalid serial number, no stored entry or an empty one.
QString SenhaCertificado(const QString& numeroSerie) {
    const QString chave = ChaveSerie(numeroSerie);
    if (chave.isEmpty())
        return QString();
    return velk::TIniFile(Arquivo()).ReadString(SecaoSenhas, chave, QString());
}

// The serial number and the password are checked before the disk is touched, so a refusal there
// leaves the file as it was. `erro` may be null.
bool GravaSenhaCertificado(const QString& numeroSerie, const QString& senha, QString* erro) {
    const QString chave = ChaveSerie(numeroSerie);
    if (chave.isEmpty()) {
        if (erro)
            *erro = QStringLiteral("número de série do certificado inválido");
        return false;
    }
    // Kept trimmed, as the certificate back end uses it.
    const QString valor = senha.trimmed();
    // A break inside the value would split the INI line. Breaks at the ends are already trimmed
    // off, so "abc\n" is stored as "abc".
    if (valor.contains(u'\n') || valor.contains(u'\r')) {
        if (erro)
            *erro = QStringLiteral("senha do certificado com quebra de linha");
        return false;
    }
    const QString arquivo = Arquivo();
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    if (!QFileInfo::exists(arquivo)) {
        // Born readable by its owner only (the writer keeps the permissions).
        QFile novo(arquivo);
        // These permissions apply only when the file is created; one that already exists is
        // restricted after the write below. `novo` is closed at the end of this block, before the
        // INI writer uses the file.
        if (!novo.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (erro)
                *erro = novo.errorString();
            return false;
        }
    }
    velk::TIniFile ini(arquivo);
    // Removing a password that is not stored counts as success, and DeleteKey is then not called.
    const bool ok = valor.isEmpty() ? (!ini.ValueExists(SecaoSenhas, chave) ||
                                       ini.DeleteKey(SecaoSenhas, chave, erro))
                                    : ini.WriteString(SecaoSenhas, chave, valor, erro);
    if (ok && QFileInfo::exists(arquivo))
        QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return ok;
}

QString ServidorAtualizacao() {
    return Le("Servicos", "Atualizacao");
}

QString ArquivoCAExtra() {
    return Le("Servicos", "ACExtra");
}

QString RaizPacoteAtualizacao() {
    return Le("Atualizacao", "RaizPacote");
}

QString EditorPacoteAtualizacao() {
    return Le("Atualizacao", "EditorPacote");
}

QString TabelaServicosNFe() {
    // As with the certificate folder, an empty setting skips the mapping and stays empty.
    const QString arquivo = Le("Servicos", "TabelaNFe");
    return arquivo.isEmpty() ? arquivo : velk::MapeiaCaminho(arquivo);
}

QString EnderecoInternet() {
    return Le("Servicos", "Internet");
}

QString ServidorCEP() {
    const QString endereco = Le("Servicos", "CEP");
    return endereco.isEmpty() ? QStringLiteral("https://viacep.com.br/ws/") : endereco;
}

TIdentificacaoTEF IdentificacaoTEF() {
    // Also filled by position, in the field order of TIdentificacaoTEF.
    TIdentificacaoTEF id{Le("TEF", "Aplicacao"), Le("TEF", "SoftwareHouse"),
                         Le("TEF", "RazaoSocial")};
    if (id.Aplicacao.isEmpty())
        id.Aplicacao = QStringLiteral("VELK NFC-e");
    return id;
}

QString ImpressoraTexto() {
    return Le("Impressoras", "Texto");
}

qint64 TamanhoMaximoResposta() {
    bool ok = false;
    const qint64 bytes = Le("Servicos", "TamanhoMaximoResposta").toLongLong(&ok);
    // Zero, negative values and texts such as "10MB" all give 0, the same as a missing setting;
    // "1048576" is returned as that number.
    return ok && bytes > 0 ? bytes : 0;
}

} // namespace ConfInstalacao
