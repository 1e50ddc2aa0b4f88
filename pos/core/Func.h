#pragma once
// Plain routines shared by every program of the suite: internet probe, machine
// identity, text and number routines, document-number checks, process and
// folder operations, file version, HTTPS text download and INI reading.
// Every path text given to these routines goes through velk::MapeiaCaminho.
#include "UCurrency.h"

#include <QChar>
#include <QString>
#include <atomic>

class QWidget;

// Whether the last internet probe succeeded. Written by VerificaInternet from
// worker threads and the user-interface thread. It belongs with the main data
// module's state; it lives here until that module declares it.
extern std::atomic<bool> InternetAtiva;

// Probes the configured public HTTPS address (TCP connection plus a verified
// TLS handshake, no request sent); stores the answer in InternetAtiva and
// returns it. When the probe itself cannot be set up it returns false and
// leaves InternetAtiva as it was.
bool VerificaInternet();

// The address VerificaInternet probes (default "https://www.google.com/").
void DefineEnderecoVerificaInternet(const QString& endereco);
QString EnderecoVerificaInternet();

// A PEM file of certificate authorities trusted in addition to the system's
// store by VerificaInternet and HttpGetTexto; empty (the default) for none.
void DefineArquivoCAExtra(const QString& arquivo);
QString ArquivoCAExtra();

QString NomeComputador();
// The IPv4 address of the first active network interface other than loopback;
// when there is none, the first local address.
QString IPLocal();

// Every occurrence of the one-character text `caractere` replaced by
// `troca` (which may be empty).
QString TrocaCaractere(const QString& texto, const QString& caractere, const QString& troca);
// Every occurrence of `parte` removed.
QString RetiraTexto(const QString& texto, const QString& parte);

// Delete every plain file of the folder (ApagaPasta then removes the folder,
// which stays when it still holds subfolders); errors are ignored.
void ApagaPasta(const QString& pasta);
void LimpaPasta(const QString& pasta);

// 0 to 9 for "0" to "9", otherwise -1.
int ValorDigito(QChar c);
// The value of a character of an (alphanumeric) CNPJ at position 1 to 14.
int ValorCaractereCNPJ(QChar c, int posicao);
// A CPF (11 characters) or CNPJ (14, letters allowed in the first twelve)
// with valid check digits; everything but letters and digits is ignored.
bool ValidaCPFCNPJ(const QString& texto);

// Ends every other process whose executable file name equals `programa`
// without regard to case ("NAME.exe" also finds "name"); the result of the last
// termination, false when none was ended. Never ends the calling process.
bool EncerraProcesso(const QString& programa);

// Without ".", "-", ",", "/" and ":", trimmed.
QString RetiraMascara(const QString& texto);
QString SomenteNumeros(const QString& texto);

// The four numbers of the program version the file carries, one after the
// other ("1271" for 1.2.7.1); "1000" when it carries none.
QString VersaoArquivo(const QString& arquivo);

// The value cut (never rounded) to `casas` decimals through its decimal text.
// Throws std::runtime_error("'<text>' não é um valor monetário valido. ") when
// the text cannot be read back.
velk::Currency TextoParaValor(int casas, velk::Currency valor);

// Creates or empties "<destino>/<nome>.zip" and stores the folder's content in
// it, subfolders included, with deflate compression. False on any error.
// `erro`, when given, receives why it failed.
bool CompactaPasta(const QString& pasta, const QString& destino, const QString& nome,
                   QString* erro = nullptr);

// An HTTPS GET of the address: "" at once when VerificaInternet is false,
// otherwise the body as UTF-8. Connection, TLS and HTTP status errors throw
// std::runtime_error with curl's text.
QString HttpGetTexto(const QString& endereco);

// Downloads an HTTPS address into a file: the body goes to "<arquivo>.parcial"
// and takes the file's name only when complete, so a broken download never
// leaves a short file under the final name. Only HTTPS, also when redirected;
// the server's certificate is checked as by HttpGetTexto. Throws
// std::runtime_error with curl's text (the final file is then untouched).
void HttpBaixaArquivo(const QString& endereco, const QString& arquivo);

// The number written with `casas` decimals (decimal comma), padded on the left
// with "0" and cut to its last `largura` characters.
QString FormataZeros(int largura, int casas, velk::Currency numero);
QString FormataZeros(int largura, int casas, qint64 numero);

// The text repeated `vezes` times ("" for 0 or less).
QString RepeteTexto(const QString& texto, int vezes);
// The last `quantidade` characters (the whole text when it is shorter).
QString Direita(const QString& texto, int quantidade);

// One value of an INI file, "" when missing.
QString LeIniArquivo(const QString& arquivo, const QString& secao, const QString& chave);

// Moves the source (a file, a folder, or the files and folders matched by
// wildcards in its last component) to the destination: into it when it is an
// existing folder, otherwise under that name (several sources make it a
// folder). Existing files are replaced, folders merged. True when everything
// was moved. No shell and no dialog is involved, so `dono` and `silencioso`
// change nothing.
bool CopiaArquivos(QWidget* dono, const QString& origem, const QString& destino, bool silencioso);

// Unscrambles the mail password kept scrambled in PARAMETROS.SENHA_SMTP.
QString DesembaralhaSenha(const QString& texto);
// The scrambled form that DesembaralhaSenha reads back (characters outside the
// tables stay as they are).
QString EmbaralhaSenha(const QString& texto);
