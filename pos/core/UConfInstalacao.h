#pragma once
// Settings of this installation that belong neither in the program nor in the
// databases: the database login, the master password (kept as a password
// hash), the administrator user code, the certificate folder and the addresses
// of outside services. They live in one INI file, $VELK_ROOT/etc/velk.ini,
// beside every program of the suite and outside the program folder that an
// update replaces; the file is meant to be readable by its owner only.
// Nothing read here is ever written to a log.
#include <QString>

namespace ConfInstalacao {

// $VELK_ROOT/etc/velk.ini
QString Arquivo();

// [Banco] Usuario: user of every database connection; "sysdba" when missing.
QString UsuarioBanco();
// [Banco] Senha: its password; when missing, $VELK_DB_PASSWORD, else the
// server's stock password "masterkey".
QString SenhaBanco();

// [Seguranca] SenhaMestre: hash (USenhaHash) of the master password; empty when
// none is set, and then nobody logs in as ADMIN.
QString HashSenhaMestre();
// Whether `senha` is the master password. The setting holds the hash of the
// master password written in lower case; `senha` must be written entirely in
// lower case or, with `aceitaMaiusculas`, entirely in upper case.
bool ConfereSenhaMestre(const QString& senha, bool aceitaMaiusculas);
// [Seguranca] CodAdministrador: user code with administrator rights; -1 (no
// user) when missing or not a number.
int CodAdministrador();

// [Seguranca] SenhaAdministrador: hash (USenhaHash) of the administrator's
// initial password, written by the database upgrade when it creates the
// administrator user; empty when none is set.
QString HashSenhaAdministrador();
// [Seguranca] SenhaAdministradorReset: hash of the password the upgrade
// resets the administrator user to; empty when none is set.
QString HashSenhaAdministradorReset();

// [Email] Servidor, Conta, Senha: the default mail server, account (also the
// sender) and password that the database upgrade gives the terminals; empty
// when none is set.
QString ServidorEmailPadrao();
QString ContaEmailPadrao();
QString SenhaEmailPadrao();
// [Email] ConsumidorPadrao: the placeholder address the walk-in client
// ("VENDA AO CONSUMIDOR") carries, never used as a destination; empty for none.
QString EmailConsumidorPadrao();

// [Atualizacao] CPFProvisorio: the 11 digits of the placeholder CPF that older
// releases wrote into client records (the upgrade clears it); empty for none.
QString CPFProvisorio();

// [Seguranca] CodSuporte: user code of the maker's support technician, who
// may renumber a receipt rebuilt in XML recovery; 4826 when missing.
int CodUsuarioSuporte();
// [RespTec] CNPJ, Contato, Email, Fone: the system's responsible technician
// written into the NFC-e where the state asks for one; empty when missing.
struct TResponsavelTecnico {
    QString CNPJ;
    QString Contato;
    QString Email;
    QString Fone;
};
TResponsavelTecnico ResponsavelTecnico();
// [Certificados] Pasta: folder of the PKCS#12 files that stand for the
// certificate store.
QString PastaCertificados();
// [SenhasCertificados] <serial number>: password of the PKCS#12 file of the
// certificate with that serial number (the certificate is found by it in the
// folder above). Kept here rather than in the databases, which hold no copy.
QString SenhaCertificado(const QString& numeroSerie);
// Writes that password trimmed (an empty one removes the key); the file is
// left readable by its owner only. False with the reason when it cannot be written.
[[nodiscard]] bool GravaSenhaCertificado(const QString& numeroSerie, const QString& senha,
                                         QString* erro = nullptr);

// [Servicos] Atualizacao: base address of the maker's update and time service
// ("https://host"); empty when none is configured.
QString ServidorAtualizacao();
// [Servicos] ACExtra: PEM file of certificate authorities trusted for the
// HTTPS services besides the system's store; empty for none.
QString ArquivoCAExtra();
// [Atualizacao] RaizPacote: PEM file of the root a package of a new version
// must chain to; [Atualizacao] EditorPacote: the common name its publisher's
// certificate must carry. A package is refused while either is empty.
QString RaizPacoteAtualizacao();
QString EditorPacoteAtualizacao();
// [Servicos] TabelaNFe: a services table file (tax-authority addresses per
// state and environment) that this installation uses instead of the one of
// the program folder; empty when none is set. A demo installation points its
// state's homologation addresses at a local stand-in this way.
QString TabelaServicosNFe();
// [Servicos] Internet: address the internet probe connects to; empty keeps
// the probe's own default.
QString EnderecoInternet();
// [Servicos] CEP: base address of the postal-code service the walk-in
// customer's address lookup asks ("https://host/ws/"; the CEP and "/json/"
// follow); by default the public service.
QString ServidorCEP();
// [Servicos] TamanhoMaximoResposta: the largest HTTP answer, in bytes, the
// program takes in; 0 when not set (the built-in limit holds).
qint64 TamanhoMaximoResposta();

// [Impressoras] Texto: destination of the 40-column cash receipts (a file or
// device path, "tcp:host:port", "RAW:" + queue); empty for the CUPS default
// queue.
QString ImpressoraTexto();

// [TEF] Aplicacao, SoftwareHouse, RazaoSocial: how the card-payment component
// names this program to the card network; "VELK NFC-e" and empty by default.
struct TIdentificacaoTEF {
    QString Aplicacao;
    QString SoftwareHouse;
    QString RazaoSocial;
};
TIdentificacaoTEF IdentificacaoTEF();

} // namespace ConfInstalacao
