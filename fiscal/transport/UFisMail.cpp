/*
 * Composes one e-mail from the recipients, texts and attachments collected in a TFisMail and
 * delivers it over SMTP with libcurl. The Add methods just append to lists; Send first checks
 * addresses, attachment files, port and server name, so a bad message is refused before a
 * connection is opened. It then rebuilds the curl handle, the headers and the MIME tree for each
 * attempt, and repeats the attempt when the server could not be resolved or reached. Refusals and
 * curl errors surface as EFisMailException. Sending leaves the lists and texts in place, so a
 * caller clears them before composing the next message.
 */
#include "UFisMail.h"

#include "UCaminhos.h"
#include "UFisRaizesTls.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUuid>
#include <curl/curl.h>
#include <memory>

namespace velk {

namespace {

struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaMime {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct LiberaLista {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, LiberaCurl>;
using MimePtr = std::unique_ptr<curl_mime, LiberaMime>;
using ListaPtr = std::unique_ptr<curl_slist, LiberaLista>;

// curl_slist_append keeps the old list when it fails, so the guard stays valid.
void Acrescenta(ListaPtr& lista, const QByteArray& linha) {
    curl_slist* nova = curl_slist_append(lista.get(), linha.constData());
    if (!nova)
        throw EFisMailException("Memória insuficiente ao montar o e-mail");
    // For a list that already has entries curl returns the same head pointer, so the guard must
    // let go of it first; a bare reset would free the list it has just stored.
    lista.release();
    lista.reset(nova);
}

void Confere(CURLcode codigo) {
    if (codigo != CURLE_OK)
        throw EFisMailException(curl_easy_strerror(codigo));
}

// Nothing that could end a header line or an address may come in from outside.
void ConfereEndereco(const QString& email) {
    const QString e = email.trimmed();
    const qsizetype arroba = e.indexOf(u'@');
    // Exactly one @ with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" do
    // not.
    bool valido = arroba > 0 && arroba < e.size() - 1 && e.count(u'@') == 1;
    for (const QChar c : e)
        if (c.unicode() <= 0x20 || c == u'<' || c == u'>' || c == u',' || c == u';' || c == u'"' ||
            c == u'\\' || c.unicode() == 0x7F)
            valido = false;
    if (!valido)
        throw EFisMailException(
            QStringLiteral("Endereço de e-mail inválido: \"%1\"").arg(e).toStdString());
}

bool SoAsciiImprimivel(const QString& texto) {
    for (const QChar c : texto)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// Gives one of three forms: the bare address in angle brackets when there is no name, a quoted
// string for a printable ASCII name, or RFC 2047 encoded words for other names.
QByteArray Endereco(const TFisMailEndereco& e) {
    const QByteArray email = e.Email.trimmed().toUtf8();
    // A line break inside the name would end the header line early.
    const QString nome = QString(e.Nome).remove(u'\r').remove(u'\n').trimmed();
    if (nome.isEmpty())
        return '<' + email + '>';
    if (SoAsciiImprimivel(nome)) {
        QByteArray citado = nome.toLatin1();
        // The backslash is escaped before the quote; the other way round, the backslash added in
        // front of a quote would be doubled and the quote would close the string.
        citado.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + citado + "\" <" + email + '>';
    }
    return TFisMail::CodificaCabecalho(nome) + " <" + email + '>';
}

QByteArray ListaDeEnderecos(const QList<TFisMailEndereco>& lista) {
    QByteArray r;
    // Each further address starts on a folded line; the leading space marks it as a continuation
    // of the same header.
    for (const TFisMailEndereco& e : lista)
        r += (r.isEmpty() ? "" : ",\r\n ") + Endereco(e);
    return r;
}

QByteArray Codifica(const QString& texto, const QString& charset) {
    QStringEncoder codificador(charset.toLatin1().constData());
    if (!codificador.isValid())
        throw EFisMailException(
            QStringLiteral("Conjunto de caracteres desconhecido: %1").arg(charset).toStdString());
    QByteArray bytes = codificador.encode(texto);
    return bytes;
}

// Goes by the name shown to the recipient, not by the content: an attachment described as "Nota"
// is sent as application/octet-stream even when the file is nota.pdf.
QByteArray TipoDoArquivo(const QString& nome) {
    const QString ext = QFileInfo(nome).suffix().toLower();
    if (ext == QLatin1String("xml"))
        return "application/xml";
    if (ext == QLatin1String("pdf"))
        return "application/pdf";
    if (ext == QLatin1String("zip"))
        return "application/zip";
    if (ext == QLatin1String("txt"))
        return "text/plain";
    return "application/octet-stream";
}

curl_mimepart* ParteTexto(curl_mime* mime, const QString& texto, const QByteArray& tipo,
                          const QString& charset) {
    curl_mimepart* parte = curl_mime_addpart(mime);
    // curl_mime_data copies the bytes, so this local array may go when the function returns.
    const QByteArray bytes = Codifica(texto, charset);
    Confere(curl_mime_data(parte, bytes.constData(), static_cast<size_t>(bytes.size())));
    Confere(curl_mime_type(parte, (tipo + "; charset=" + charset.toLatin1()).constData()));
    Confere(curl_mime_encoder(parte, "quoted-printable"));
    return parte;
}

// Failures worth another attempt: nothing has reached the server yet.
bool TentarDeNovo(CURLcode codigo) {
    // A timeout does not count: the server may already hold the message, and another attempt could
    // deliver it twice.
    return codigo == CURLE_COULDNT_CONNECT || codigo == CURLE_COULDNT_RESOLVE_HOST;
}

} // namespace

// Addresses are trimmed on entry and checked later, in Send.
void TFisMail::AddAddress(const QString& email, const QString& nome) {
    FDestinatarios.append({email.trimmed(), nome});
}

void TFisMail::AddCC(const QString& email, const QString& nome) {
    FCopias.append({email.trimmed(), nome});
}

void TFisMail::AddBCC(const QString& email) {
    FCopiasOcultas.append({email.trimmed(), {}});
}

void TFisMail::AddReplyTo(const QString& email, const QString& nome) {
    FResponderPara.append({email.trimmed(), nome});
}

void TFisMail::AddAttachment(const QString& arquivo, const QString& descricao,
                             TFisMailDisposicao disposicao) {
    FAnexos.append({arquivo, descricao, disposicao});
}

void TFisMail::AddAttachment(const QByteArray& dados, const QString& nome) {
    TFisMailAnexo anexo;
    anexo.Descricao = nome;
    anexo.EmMemoria = true;
    anexo.Dados = dados;
    FAnexos.append(anexo);
}

void TFisMail::LimpaMensagem() {
    ClearAddresses();
    ClearReplyTo();
    ClearAttachments();
}

void TFisMail::Clear() {
    LimpaMensagem();
    Subject.clear();
    Body.clear();
    AltBody.clear();
}

QString TFisMail::TextoSemMarcacao(const QString& html) {
    QString texto = html;
    // Line-breaking elements keep their break; every other tag goes.
    static const QRegularExpression quebras(
        QStringLiteral("<\\s*(br|/p|/div|/tr|/li|/h[1-6])\\b[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression marcas(QStringLiteral("<[^>]*>"));
    // Breaks are replaced before the remaining tags are dropped, or marcas would swallow them and
    // run the lines together.
    texto.replace(quebras, QStringLiteral("\r\n"));
    texto.remove(marcas);
    static const struct {
        const char16_t* entidade;
        const char16_t* letra;
    } kEntidades[] = {{u"&nbsp;", u" "},  {u"&lt;", u"<"},  {u"&gt;", u">"},
                      {u"&quot;", u"\""}, {u"&#39;", u"'"}, {u"&amp;", u"&"}};
    // The ampersand entity comes last in the table so that a text is decoded once: a written-out
    // "&amp;lt;" ends as "&lt;" and not as a bare angle bracket.
    for (const auto& e : kEntidades)
        texto.replace(QString::fromUtf16(e.entidade), QString::fromUtf16(e.letra));
    return texto;
}

QByteArray TFisMail::CodificaCabecalho(const QString& texto) {
    if (SoAsciiImprimivel(texto))
        return texto.toLatin1();
    // Encoded words of at most 75 characters, never splitting a character.
    QList<QByteArray> palavras;
    QByteArray atual;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        // A surrogate pair is taken as one character, so its UTF-8 bytes stay in the same encoded
        // word.
        qsizetype n = texto.at(i).isHighSurrogate() && i + 1 < texto.size() ? 2 : 1;
        const QByteArray c = texto.mid(i, n).toUtf8();
        i += n - 1;
        // 45 bytes make 60 base64 characters; with the 12 of "=?UTF-8?B?" and "?=" a word has 72,
        // below the limit of 75.
        if (atual.size() + c.size() > 45) {
            palavras << atual;
            atual.clear();
        }
        atual += c;
    }
    if (!atual.isEmpty())
        palavras << atual;
    QByteArray saida;
    // Readers drop the white space between neighbouring encoded words, so the folds do not show in
    // the decoded text.
    for (const QByteArray& p : palavras) {
        if (!saida.isEmpty())
            saida += "\r\n ";
        saida += "=?UTF-8?B?" + p.toBase64() + "?=";
    }
    return saida;
}

void TFisMail::Send() {
    if (FDestinatarios.isEmpty())
        throw EFisMailException("Nenhum destinatário informado");
    // Without the shop's own mail settings the message must say so, not
    // call an empty sender an invalid address.
    if (!Configurado(From, Host))
        throw EFisMailException(MensagemSemConfiguracao.toStdString());
    ConfereEndereco(From);
    for (const QList<TFisMailEndereco>* lista :
         {&FDestinatarios, &FCopias, &FCopiasOcultas, &FResponderPara})
        for (const TFisMailEndereco& e : *lista)
            ConfereEndereco(e.Email);
    for (const TFisMailAnexo& a : FAnexos)
        if (!a.EmMemoria && !QFileInfo(MapeiaCaminho(a.Arquivo)).isFile())
            throw EFisMailException(
                QStringLiteral("Arquivo anexo não encontrado: %1").arg(a.Arquivo).toStdString());
    bool portaOk = false;
    const int porta = Port.trimmed().toInt(&portaOk);
    // Refuses text that is not a number, 0, negatives and values above 65535, since the port goes
    // into the URL.
    if (!portaOk || porta <= 0 || porta > 65535)
        throw EFisMailException(
            QStringLiteral("Porta SMTP inválida: \"%1\"").arg(Port).toStdString());
    const QString servidor = Host.trimmed();
    // The name becomes part of the URL, where a slash or an @ would change which part is read as
    // the host.
    if (servidor.isEmpty() || servidor.contains(u'/') || servidor.contains(u'@') ||
        !SoAsciiImprimivel(servidor))
        throw EFisMailException(
            QStringLiteral("Servidor SMTP inválido: \"%1\"").arg(Host).toStdString());

    // One Message-ID for every attempt: a repeated attempt is the same message.
    const QByteArray messageId =
        "<" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@velk>";
    CURLcode resultado = CURLE_OK;
    QString detalhe;
    // At least one attempt is made, even with Tentativas at 0 or below.
    for (int tentativa = 1; tentativa <= qMax(1, Tentativas); ++tentativa) {
        CurlPtr c(curl_easy_init());
        if (!c)
            throw EFisMailException("Não foi possível iniciar o envio de e-mail");
        CURL* h = c.get();
        char erro[CURL_ERROR_SIZE] = {};
        Confere(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro));
        // Keeps curl from using signals for its timeouts, which would disturb a program with
        // several threads.
        Confere(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
        const QByteArray url = (SetSSL ? QByteArray("smtps://") : QByteArray("smtp://")) +
                               servidor.toLatin1() + ':' + QByteArray::number(porta);
        Confere(curl_easy_setopt(h, CURLOPT_URL, url.constData()));
        // STARTTLS is demanded whenever SMTPS is off: a login never travels in clear.
        Confere(curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)));
        Confere(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
        Confere(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
        Confere(
            curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)));
        QByteArray arquivoCA;
        if (!ArquivoCA.trimmed().isEmpty())
            arquivoCA = QFile::encodeName(MapeiaCaminho(ArquivoCA.trimmed()));
        Confere(UsaRaizesTls(h, arquivoCA));
        if (TimeOut > 0) {
            Confere(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeOut)));
            Confere(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeOut)));
        }
        QByteArray usuario = Username.toUtf8();
        QByteArray senha = Password.toUtf8();
        if (!usuario.isEmpty()) {
            Confere(curl_easy_setopt(h, CURLOPT_USERNAME, usuario.constData()));
            Confere(curl_easy_setopt(h, CURLOPT_PASSWORD, senha.constData()));
        }
        // curl keeps its own copy of option strings, so this one can be overwritten now; Password
        // still serves the next attempt.
        senha.fill('\0');

        const QByteArray de = '<' + From.trimmed().toUtf8() + '>';
        Confere(curl_easy_setopt(h, CURLOPT_MAIL_FROM, de.constData()));
        // curl does not copy the lists it is given, so rcpt and cabecalhos have to live until the
        // perform is over.
        ListaPtr rcpt;
        // Blind recipients enter the envelope here and are left out of the headers built below.
        for (const QList<TFisMailEndereco>* lista : {&FDestinatarios, &FCopias, &FCopiasOcultas})
            for (const TFisMailEndereco& e : *lista)
                Acrescenta(rcpt, '<' + e.Email.toUtf8() + '>');
        Confere(curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt.get()));

        ListaPtr cabecalhos;
        Acrescenta(cabecalhos,
                   "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
        Acrescenta(cabecalhos, "From: " + Endereco({From, FromName}));
        const QByteArray para = ListaDeEnderecos(FDestinatarios);
        Acrescenta(cabecalhos, "To: " + para);
        if (!FCopias.isEmpty())
            Acrescenta(cabecalhos, "Cc: " + ListaDeEnderecos(FCopias));
        if (!FResponderPara.isEmpty())
            Acrescenta(cabecalhos, "Reply-To: " + ListaDeEnderecos(FResponderPara));
        Acrescenta(cabecalhos,
                   "Subject: " + CodificaCabecalho(QString(Subject).remove(u'\r').remove(u'\n')));
        Acrescenta(cabecalhos, "Message-ID: " + messageId);
        Confere(curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get()));

        MimePtr mime(curl_mime_init(h));
        if (IsHTML) {
            // Parts of an alternative go from plainest to richest, because mail readers show the
            // last one they support; text/plain must therefore stay before text/html.
            curl_mime* alternativa = curl_mime_init(h);
            curl_mimepart* juncao = curl_mime_addpart(mime.get());
            // From here the part owns the alternative.
            Confere(curl_mime_subparts(juncao, alternativa));
            Confere(curl_mime_type(juncao, "multipart/alternative"));
            ParteTexto(alternativa, AltBody, "text/plain", DefaultCharset);
            ParteTexto(alternativa, Body, "text/html", DefaultCharset);
        } else {
            ParteTexto(mime.get(), Body, "text/plain", DefaultCharset);
        }
        for (const TFisMailAnexo& a : FAnexos) {
            const QString caminho = a.EmMemoria ? QString() : MapeiaCaminho(a.Arquivo);
            // For content in memory caminho is empty, so Descricao is the sole source of the name.
            const QString nome = a.Descricao.trimmed().isEmpty() ? QFileInfo(caminho).fileName()
                                                                 : a.Descricao.trimmed();
            curl_mimepart* parte = curl_mime_addpart(mime.get());
            // Content from memory is copied into the part; a file is read while the message is
            // being sent, so it must still exist then.
            if (a.EmMemoria)
                Confere(curl_mime_data(parte, a.Dados.constData(), size_t(a.Dados.size())));
            else
                Confere(curl_mime_filedata(parte, QFile::encodeName(caminho).constData()));
            // The name ends up inside a quoted header value: backslash and quote are escaped, in
            // that order, and line breaks become spaces.
            QByteArray nomeCabecalho = nome.toUtf8();
            nomeCabecalho.replace('\\', "\\\\")
                .replace('"', "\\\"")
                .replace('\r', ' ')
                .replace('\n', ' ');
            Confere(curl_mime_filename(parte, nomeCabecalho.constData()));
            Confere(curl_mime_type(parte, TipoDoArquivo(nome).constData()));
            Confere(curl_mime_encoder(parte, "base64"));
            ListaPtr disposicao;
            Acrescenta(disposicao,
                       QByteArray("Content-Disposition: ") +
                           (a.Disposicao == TFisMailDisposicao::Inline ? "inline" : "attachment") +
                           "; filename=\"" + nomeCabecalho + '"');
            // The part takes the list over.
            curl_slist* lista = disposicao.release();
            // The last argument gives curl the list, but on an error it stays ours and is freed
            // before Confere throws.
            if (const CURLcode r = curl_mime_headers(parte, lista, 1); r != CURLE_OK) {
                curl_slist_free_all(lista);
                Confere(r);
            }
        }
        Confere(curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get()));

        resultado = curl_easy_perform(h);
        usuario.fill('\0');
        detalhe = QString::fromUtf8(erro).trimmed();
        if (resultado == CURLE_OK)
            return;
        if (!TentarDeNovo(resultado))
            break;
    }
    // Reports the general curl text and adds the specific detail in parentheses when it says
    // something else.
    QString texto = QString::fromUtf8(curl_easy_strerror(resultado));
    if (!detalhe.isEmpty() && detalhe != texto)
        texto += QStringLiteral(" (") + detalhe + u')';
    throw EFisMailException(texto.toStdString());
}

} // namespace velk
