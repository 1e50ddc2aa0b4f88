#include "UConfInstalacao.h"

#include "UCaminhos.h"
#include "UIniFile.h"
#include "USenhaHash.h"

namespace ConfInstalacao {

namespace {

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
    const QString minusculas = senha.toLower();
    const bool soMinusculas = senha == minusculas;
    const bool soMaiusculas = senha == senha.toUpper();
    if (!soMinusculas && !(aceitaMaiusculas && soMaiusculas))
        return false;
    return ConfereSenha(minusculas, hash);
}

int CodAdministrador() {
    bool ok = false;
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

QString CPFProvisorio() {
    return Le("Atualizacao", "CPFProvisorio");
}

QString PastaCertificados() {
    const QString pasta = Le("Certificados", "Pasta");
    return pasta.isEmpty() ? pasta : velk::MapeiaCaminho(pasta);
}

QString ServidorAtualizacao() {
    return Le("Servicos", "Atualizacao");
}

QString EnderecoInternet() {
    return Le("Servicos", "Internet");
}

} // namespace ConfInstalacao
