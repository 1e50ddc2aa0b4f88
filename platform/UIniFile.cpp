#include "UIniFile.h"

#include "UArquivoAtomico.h"
#include "UCp1252.h"

#include <QFile>
#include <QMutex>
#include <optional>
#include <vector>

namespace velk {

namespace {

// Every INI access of the process goes through this lock, so two threads that
// write keys of one file never lose each other's change.
QMutex& travaIni() {
    static QMutex trava;
    return trava;
}

// The file as lines of bytes, with the way it ends its lines and its text
// encoding, so that a rewrite keeps both.
struct ConteudoIni {
    QByteArray bytes;
    bool utf8 = false;

    QString decodifica(const QByteArray& linha) const {
        return utf8 ? QString::fromUtf8(linha) : DeCp1252(linha);
    }
    QByteArray codifica(const QString& texto) const {
        return utf8 ? texto.toUtf8() : ParaCp1252(texto);
    }
};

bool utf8Valido(const QByteArray& b) {
    if (b.startsWith("\xEF\xBB\xBF"))
        return true;
    bool temAlto = false;
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) {
            temAlto = true;
            break;
        }
    if (!temAlto)
        return false; // plain ASCII: new text is written as ANSI, as Windows does
    const QString s = QString::fromUtf8(b);
    return !s.contains(QChar::ReplacementCharacter);
}

ConteudoIni le(const QString& arquivo) {
    ConteudoIni c;
    QFile f(arquivo);
    if (f.open(QIODevice::ReadOnly))
        c.bytes = f.readAll();
    c.utf8 = utf8Valido(c.bytes);
    return c;
}

// One line of the file: where it starts and ends (without its line break).
struct Linha {
    qsizetype inicio;
    qsizetype fim;   // end of the text
    qsizetype final; // end including the line break
};

std::vector<Linha> linhas(const QByteArray& b) {
    std::vector<Linha> r;
    qsizetype i = 0;
    const qsizetype n = b.size();
    if (b.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < n) {
        qsizetype j = i;
        while (j < n && b[j] != '\n' && b[j] != '\r')
            ++j;
        qsizetype k = j;
        if (k < n && b[k] == '\r')
            ++k;
        if (k < n && b[k] == '\n')
            ++k;
        r.push_back({i, j, k});
        i = k;
    }
    return r;
}

QString trimIni(const QString& s) {
    return s.trimmed();
}

std::optional<QString> nomeSecao(const QString& linha) {
    const QString t = trimIni(linha);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype fim = t.indexOf(u']');
    if (fim < 0)
        return std::nullopt;
    return trimIni(t.mid(1, fim - 1));
}

// Where a key sits: the line, and the section it belongs to.
struct Local {
    std::optional<size_t> linhaSecao;
    std::optional<size_t> linhaChave;
    size_t ultimaDaSecao = 0; // header or last entry of the section
};

Local procura(const ConteudoIni& c, const std::vector<Linha>& ls, const QString& secao,
              const QString& chave) {
    Local local;
    bool dentro = false;
    for (size_t i = 0; i < ls.size(); ++i) {
        const QString texto = c.decodifica(c.bytes.mid(ls[i].inicio, ls[i].fim - ls[i].inicio));
        if (auto s = nomeSecao(texto)) {
            if (dentro)
                break; // the first section of that name is the one Windows uses
            dentro = s->compare(secao, Qt::CaseInsensitive) == 0;
            if (dentro) {
                local.linhaSecao = i;
                local.ultimaDaSecao = i;
            }
            continue;
        }
        if (!dentro)
            continue;
        const QString t = trimIni(texto);
        // A new key goes after the last entry; a comment after it belongs
        // to what follows.
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        local.ultimaDaSecao = i;
        if (chave.isEmpty())
            continue;
        const qsizetype igual = texto.indexOf(u'=');
        if (igual < 0)
            continue;
        if (!local.linhaChave &&
            trimIni(texto.left(igual)).compare(chave, Qt::CaseInsensitive) == 0)
            local.linhaChave = i;
    }
    return local;
}

QString valorDaLinha(const QString& texto) {
    QString v = trimIni(texto.mid(texto.indexOf(u'=') + 1));
    // GetPrivateProfileString drops one pair of matching quotes around the value.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QByteArray quebraDe(const QByteArray& b) {
    if (b.contains("\r\n"))
        return "\r\n";
    if (b.contains('\n'))
        return "\n";
    return "\r\n";
}

bool grava(const QString& arquivo, const QByteArray& bytes, QString* erro) {
    return GravaArquivoAtomico(arquivo, bytes, erro);
}

} // namespace

TIniFile::TIniFile(const QString& arquivo) : m_arquivo(arquivo) {}

QString TIniFile::ReadString(const QString& secao, const QString& chave,
                             const QString& padrao) const {
    QMutexLocker trava(&travaIni());
    const ConteudoIni c = le(m_arquivo);
    const auto ls = linhas(c.bytes);
    const Local local = procura(c, ls, secao, chave);
    if (!local.linhaChave)
        return padrao;
    const Linha& l = ls[*local.linhaChave];
    return valorDaLinha(c.decodifica(c.bytes.mid(l.inicio, l.fim - l.inicio)));
}

int TIniFile::ReadInteger(const QString& secao, const QString& chave, int padrao) const {
    const QString v = ReadString(secao, chave, QString());
    bool ok = false;
    int r = 0;
    if (v.startsWith(u'$'))
        r = v.mid(1).toInt(&ok, 16);
    else if (v.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        r = v.mid(2).toInt(&ok, 16);
    else
        r = v.toInt(&ok, 10);
    return ok ? r : padrao;
}

bool TIniFile::ReadBool(const QString& secao, const QString& chave, bool padrao) const {
    return ReadInteger(secao, chave, padrao ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& secao) const {
    QMutexLocker trava(&travaIni());
    const ConteudoIni c = le(m_arquivo);
    return procura(c, linhas(c.bytes), secao, QString()).linhaSecao.has_value();
}

bool TIniFile::ValueExists(const QString& secao, const QString& chave) const {
    QMutexLocker trava(&travaIni());
    const ConteudoIni c = le(m_arquivo);
    return procura(c, linhas(c.bytes), secao, chave).linhaChave.has_value();
}

QStringList TIniFile::ReadSection(const QString& secao) const {
    QMutexLocker trava(&travaIni());
    const ConteudoIni c = le(m_arquivo);
    const auto ls = linhas(c.bytes);
    const Local local = procura(c, ls, secao, QString());
    QStringList chaves;
    if (!local.linhaSecao)
        return chaves;
    for (size_t i = *local.linhaSecao + 1; i <= local.ultimaDaSecao && i < ls.size(); ++i) {
        const QString texto = c.decodifica(c.bytes.mid(ls[i].inicio, ls[i].fim - ls[i].inicio));
        const QString t = trimIni(texto);
        const qsizetype igual = texto.indexOf(u'=');
        if (t.isEmpty() || t.startsWith(u';') || igual < 0)
            continue;
        chaves << trimIni(texto.left(igual));
    }
    return chaves;
}

bool TIniFile::WriteString(const QString& secao, const QString& chave, const QString& valor,
                           QString* erro) {
    // A line break inside a name or value would start new keys or sections:
    // a value taken from outside text could rewrite the settings.
    for (const QString* texto : {&secao, &chave, &valor}) {
        if (texto->contains(u'\r') || texto->contains(u'\n')) {
            if (erro)
                *erro = QStringLiteral("Quebra de linha não é permitida em seção, chave ou valor "
                                       "do arquivo %1")
                            .arg(m_arquivo);
            return false;
        }
    }
    QMutexLocker trava(&travaIni());
    ConteudoIni c = le(m_arquivo);
    const auto ls = linhas(c.bytes);
    const Local local = procura(c, ls, secao, chave);
    const QByteArray quebra = quebraDe(c.bytes);
    QByteArray novo;
    if (local.linhaChave) {
        // Keep the key as the file spells it; only what follows "=" changes.
        const Linha& l = ls[*local.linhaChave];
        const QString texto = c.decodifica(c.bytes.mid(l.inicio, l.fim - l.inicio));
        const QString linha = trimIni(texto.left(texto.indexOf(u'='))) + u'=' + valor;
        novo = c.bytes.left(l.inicio) + c.codifica(linha) + c.bytes.mid(l.fim);
    } else if (local.linhaSecao) {
        const Linha& l = ls[local.ultimaDaSecao];
        QByteArray antes = c.bytes.left(l.final);
        if (l.final == l.fim) // last line of the file without a line break
            antes += quebra;
        novo = antes + c.codifica(chave + u'=' + valor) + quebra + c.bytes.mid(l.final);
    } else {
        novo = c.bytes;
        if (!novo.isEmpty() && !novo.endsWith('\n') && !novo.endsWith('\r'))
            novo += quebra;
        novo +=
            c.codifica(u'[' + secao + u']') + quebra + c.codifica(chave + u'=' + valor) + quebra;
    }
    return grava(m_arquivo, novo, erro);
}

bool TIniFile::WriteInteger(const QString& secao, const QString& chave, int valor, QString* erro) {
    return WriteString(secao, chave, QString::number(valor), erro);
}

bool TIniFile::WriteBool(const QString& secao, const QString& chave, bool valor, QString* erro) {
    return WriteString(secao, chave, valor ? QStringLiteral("1") : QStringLiteral("0"), erro);
}

bool TIniFile::DeleteKey(const QString& secao, const QString& chave, QString* erro) {
    QMutexLocker trava(&travaIni());
    const ConteudoIni c = le(m_arquivo);
    const auto ls = linhas(c.bytes);
    const Local local = procura(c, ls, secao, chave);
    if (!local.linhaChave)
        return true;
    const Linha& l = ls[*local.linhaChave];
    return grava(m_arquivo, c.bytes.left(l.inicio) + c.bytes.mid(l.final), erro);
}

} // namespace velk
