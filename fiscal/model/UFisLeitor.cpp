/*
 * Loads XML text and pulls groups, fields and attributes out of it by text search, without
 * building a tree. Loading fills Arquivo; rExtrai cuts a group out of the text held one level
 * above and leaves it in both FNivel and Grupo; rCampo and rAtributo then read from Grupo. Outer
 * levels must therefore be extracted before inner ones, and fields read before another extraction
 * replaces Grupo. GroupStore and GroupRestore keep a group across such extractions.
 */
#include "UFisLeitor.h"

#include "UCaminhos.h"
#include "UCp1252.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <stdexcept>

namespace velk {

namespace {

QString Apara(const QString& texto) {
    return AjustaEspacosEQuebras(texto, false, false, {});
}

QString AparaDireita(const QString& texto) {
    int f = texto.size();
    // Codes up to 32 include tabs, line breaks and the other control characters.
    while (f > 0 && texto[f - 1].unicode() <= 32)
        --f;
    return texto.left(f);
}

QString AparaEsquerda(const QString& texto) {
    int i = 0;
    while (i < texto.size() && texto[i].unicode() <= 32)
        ++i;
    return texto.mid(i);
}

// Upper case letter by letter, so that positions in the upper-case text are
// positions in the original one.
QString Maiusculas(const QString& texto) {
    QString r = texto;
    for (QChar& c : r)
        c = c.toUpper();
    return r;
}

// A byte order mark decides the encoding and is removed, so it never ends up in front of the first
// tag.
QString Decodifica(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    // Without a mark, valid UTF-8 (what XML files are) stays UTF-8; only what is
    // not UTF-8 is read as the single-byte code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString makes the decoding happen here; the error flag below is
    // meaningful only afterwards. A single-byte "São" holds E3 followed by "o", which is not valid
    // UTF-8, so the whole text is read again as CP1252.
    QString texto = utf8(bytes);
    return utf8.hasError() ? DeCp1252(bytes) : texto;
}

int Parte(const QString& conteudo, int inicio, int tamanho) {
    const QString parte = conteudo.mid(inicio, tamanho);
    bool ok = false;
    const int n = parte.toInt(&ok);
    // toInt accepts surrounding spaces, so they are refused separately. A piece beyond the end of
    // the text is empty and raises too.
    if (!ok || parte.trimmed() != parte)
        throw EConvertError(QStringLiteral("'%1' não é um valor inteiro válido").arg(parte));
    return n;
}

// Unlike Parte, this never raises: missing or unreadable seconds count as 0, so "10:30" is a
// complete time.
int Segundos(const QString& conteudo, int inicio) {
    bool ok = false;
    const int n = conteudo.mid(inicio, 2).toInt(&ok);
    return ok ? n : 0;
}

QDate Data(int ano, int mes, int dia) {
    QDate d(ano, mes, dia);
    // Catches numbers that parse but form no date, such as day 31 in February.
    if (!d.isValid())
        throw EConvertError(QStringLiteral("Argumento de data inválido"));
    return d;
}

QTime Hora(int h, int m, int s) {
    QTime t(h, m, s);
    if (!t.isValid())
        throw EConvertError(QStringLiteral("Argumento de hora inválido"));
    return t;
}

} // namespace

bool TLeitor::CarregarArquivo(const QString& CaminhoArquivo) {
    QFile arquivo(MapeiaCaminho(CaminhoArquivo));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                     .arg(CaminhoArquivo, arquivo.errorString())
                                     .toStdString());
    const QString texto = Decodifica(arquivo.readAll());
    // The pair comes first in the pattern so that CR LF counts as one break, not two.
    static const QRegularExpression quebra(QStringLiteral("\r\n|\r|\n"));
    QStringList linhas = texto.split(quebra);
    // A final break leaves an empty last item; dropping it avoids an extra blank line. Each
    // remaining line then ends in CR LF, and an empty file gives empty text.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    Arquivo.clear();
    for (const QString& linha : std::as_const(linhas))
        Arquivo += linha + QStringLiteral("\r\n");
    return true;
}

// Line breaks stay as they came, unlike in the overload that takes a path.
bool TLeitor::CarregarArquivo(QIODevice& Stream) {
    Arquivo = Decodifica(Stream.readAll());
    return true;
}

QString TLeitor::rExtrai(int nivel, const QString& TagInicio, const QString& TagFim, int item) {
    if (nivel < 1 || nivel > 10)
        throw std::runtime_error(
            QStringLiteral("Nível %1 inválido para extrair o grupo %2: use um nível de 1 a 10.")
                .arg(nivel)
                .arg(TagInicio.trimmed())
                .toStdString());
    // Refreshed on each call, so text newly loaded or assigned to Arquivo is what level 1
    // searches.
    FNivel[0] = Arquivo;
    const QString inicio = TagInicio.trimmed();
    const QString fim = TagFim.trimmed().isEmpty() ? inicio : TagFim.trimmed();
    const QString fonte = FNivel[static_cast<size_t>(nivel - 1)];
    // Cleared before the search, so a group that is not found leaves both Grupo and its level
    // empty. Deeper levels are not reset and must be extracted again once an outer group changes.
    Grupo.clear();
    FNivel[static_cast<size_t>(nivel)].clear();

    const QString fecha = QStringLiteral("</") + fim + u'>';
    const QString fechaPrefixada = QStringLiteral("</") + fim + u':';
    TCursor& cursor = FCursores[static_cast<size_t>(nivel)];
    qsizetype de = 0;
    int atual = 1;
    // Reading items 1, 2, 3 in turn would otherwise rescan from the start each time. The saved
    // position is reused only for the same closing name, an item not before the saved one, and the
    // same text buffer. The cursor holds its own reference to that buffer, so a later text cannot
    // take its place unnoticed.
    if (cursor.item >= 1 && cursor.item <= item && cursor.fim == fim &&
        cursor.fonte.isSharedWith(fonte)) {
        de = cursor.posicao;
        atual = cursor.item;
    }
    // Item n starts after n - 1 closing tags; item 1 skips none.
    for (; atual < item; ++atual) {
        const qsizetype p = fonte.indexOf(fecha, de);
        if (p < 0) {
            cursor = {};
            return {};
        }
        de = p + fecha.size();
    }
    cursor = {fonte, fim, item, de};

    const QStringView resto = QStringView(fonte).mid(de);
    auto achaFim = [&](QStringView t) {
        const qsizetype p = t.indexOf(fecha);
        return p >= 0 ? p : t.indexOf(fechaPrefixada);
    };
    qsizetype p = achaFim(resto);
    if (p < 0)
        return {};
    // The opening tag is searched only up to the first closing tag, so a match further on,
    // belonging to a later group, is not taken.
    QStringView texto = resto.left(p + fecha.size() + 1);

    // The bare tag is tried first, then a name followed by a space, as with attributes, then one
    // followed by a colon.
    qsizetype i = texto.indexOf(QString(u'<' + inicio + u'>'));
    if (i < 0)
        i = texto.indexOf(QString(u'<' + inicio + u' '));
    if (i < 0)
        i = texto.indexOf(QString(u'<' + inicio + u':'));
    if (i < 0)
        return {};
    texto = texto.mid(i);
    p = achaFim(texto);
    if (p < 0)
        return {};
    // The 3 covers "</" and ">": for "det" the closing tag has 3 + 3 = 6 characters. The group
    // keeps its own opening and closing tags, which lets rAtributo read the attributes of the
    // group itself.
    const QString grupo = AparaDireita(texto.left(p + fim.size() + 3).toString());
    FNivel[static_cast<size_t>(nivel)] = grupo;
    Grupo = grupo;
    return grupo;
}

QVariant TLeitor::rCampo(TFisTipoCampo Tipo, const QString& TAG, const QString& TAGparada) {
    const QString tag = Maiusculas(TAG.trimmed());
    // Tags are matched without regard to case in this copy, while the content is cut from Grupo at
    // the same positions. That works only because Maiusculas keeps the length unchanged.
    const QString grupoMaiusculo = Maiusculas(Grupo);
    const QString abre = u'<' + tag + u'>';
    const QString fecha = QStringLiteral("</") + tag + u'>';
    const int ini = grupoMaiusculo.indexOf(abre);
    int fim;
    if (!TAGparada.trimmed().isEmpty()) {
        // With a stop tag, a field that opens after it is treated as absent, which keeps a field
        // of the same name in a later group from being taken. When the stop tag does not occur,
        // the limit has no effect.
        fim = grupoMaiusculo.indexOf(u'<' + Maiusculas(TAGparada.trimmed()) + u'>');
        if (fim < 0)
            fim = ini;
    } else {
        fim = grupoMaiusculo.indexOf(fecha);
    }

    QString conteudo;
    if (fim >= ini) {
        int comeco = -1;
        if (ini >= 0)
            comeco = ini + abre.size();
        else if (fim > 0) {
            // a start tag with attributes: the content follows its last ">"
            const int maior = Grupo.lastIndexOf(u'>', fim - 1);
            comeco = maior < 0 ? -1 : maior + 1;
        }
        if (comeco >= 0) {
            const int final = grupoMaiusculo.indexOf(fecha, comeco);
            if (final >= 0)
                conteudo = Apara(Grupo.mid(comeco, final - comeco));
        }
    }

    switch (Tipo) {
    case tcStr:
        return DecodificaEntidadesXml(conteudo);
    // Entities stay undecoded in this kind, unlike in tcStr.
    case tcEsp:
        return conteudo;
    case tcInt:
        return static_cast<int>(LeInteiroDigitos(conteudo, false));
    case tcInt64:
        return static_cast<qlonglong>(LeInteiroDigitos(conteudo, true));
    case tcDe1:
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10: {
        double v = 0;
        // With FloatIsIntString the number of decimals comes from the field kind instead of a
        // separator in the text. Text that cannot be read gives 0.0 without raising.
        const bool lido = FloatIsIntString
                              ? LeDecimalImplicito(conteudo, CasasDecimaisTipo(Tipo), v)
                              : LeDecimalTolerante(conteudo, v);
        return lido ? v : 0.0;
    }
    case tcDat:
    case tcDatCFe:
    case tcDatVcto:
    case tcDatBol:
    case tcDatHor:
    case tcDatHorCFe: {
        // An empty date gives a null QDateTime, whereas malformed text raises EConvertError. Parts
        // are taken by position and the separators between them are not checked.
        if (conteudo.isEmpty())
            return QDateTime();
        const QString& c = conteudo;
        switch (Tipo) {
        case tcDat:
            return QDateTime(Data(Parte(c, 0, 4), Parte(c, 5, 2), Parte(c, 8, 2)), QTime(0, 0));
        case tcDatCFe:
            return QDateTime(Data(Parte(c, 0, 4), Parte(c, 4, 2), Parte(c, 6, 2)), QTime(0, 0));
        case tcDatVcto:
            // Day first: in "15/03/2024" the year starts at 6, the month at 3 and the day at 0.
            return QDateTime(Data(Parte(c, 6, 4), Parte(c, 3, 2), Parte(c, 0, 2)), QTime(0, 0));
        case tcDatBol:
            return QDateTime(Data(Parte(c, 4, 4), Parte(c, 2, 2), Parte(c, 0, 2)), QTime(0, 0));
        case tcDatHorCFe:
            return QDateTime(Data(Parte(c, 0, 4), Parte(c, 4, 2), Parte(c, 6, 2)),
                             Hora(Parte(c, 8, 2), Parte(c, 10, 2), Segundos(c, 12)));
        default: // tcDatHor
            // A slash means day first. The time then starts at 11 after a "T" or a space, or at 10
            // when it follows the year directly; a date alone gives midnight.
            if (c.contains(u'/')) {
                const int h = c.size() > 10 && (c[10] == u'T' || c[10] == u' ') ? 11 : 10;
                const QDate d = Data(Parte(c, 6, 4), Parte(c, 3, 2), Parte(c, 0, 2));
                if (c.size() <= h)
                    return QDateTime(d, QTime(0, 0));
                return QDateTime(d, Hora(Parte(c, h, 2), Parte(c, h + 3, 2), Segundos(c, h + 6)));
            }
            // Year first, and here hours and minutes are required. Whatever follows the seconds,
            // such as an offset "-03:00", is ignored and the time is kept as written.
            return QDateTime(Data(Parte(c, 0, 4), Parte(c, 5, 2), Parte(c, 8, 2)),
                             Hora(Parte(c, 11, 2), Parte(c, 14, 2), Segundos(c, 17)));
        }
    }
    case tcHor:
        // An empty time gives midnight, so callers cannot tell it from a real 00:00.
        if (conteudo.isEmpty())
            return QTime(0, 0);
        return Hora(Parte(conteudo, 0, 2), Parte(conteudo, 3, 2), Segundos(conteudo, 6));
    case tcHorCFe:
        if (conteudo.isEmpty())
            return QTime(0, 0);
        return Hora(Parte(conteudo, 0, 2), Parte(conteudo, 2, 2), Segundos(conteudo, 4));
    default:
        throw std::runtime_error(
            QStringLiteral("Tag <%1> com conteúdo inválido. %2").arg(tag, conteudo).toStdString());
    }
}

QString TLeitor::rCampoCNPJCPF(const QString& TAGparada) {
    QString r = rCampo(tcStr, QStringLiteral("CNPJ"), TAGparada).toString();
    // CPF is read only when CNPJ is absent or blank; with neither, the result is empty.
    if (r.trimmed().isEmpty())
        r = rCampo(tcStr, QStringLiteral("CPF"), TAGparada).toString();
    return r;
}

QString TLeitor::rAtributo(const QString& Atributo, const QString& Tag) {
    const QString atributo = Atributo.trimmed();
    const QString tag = Tag.trimmed();
    if (atributo.isEmpty())
        return {};
    int tamanho = 0;
    // Also sets `tamanho`, the number of characters to skip to get past the name and its "=" or
    // space, so it always belongs to the latest search. A name already ending in "=" is searched
    // as given.
    auto acha = [&](int de) {
        if (atributo.endsWith(u'=')) {
            tamanho = atributo.size();
            return Grupo.indexOf(atributo, de);
        }
        tamanho = atributo.size() + 1;
        const int p = Grupo.indexOf(atributo + u'=', de);
        return p >= 0 ? p : Grupo.indexOf(atributo + u' ', de);
    };
    int p = acha(0);
    // A match lying before the tag belongs to an earlier element, so the search is repeated from
    // the tag. A tag that does not occur in the group is ignored.
    if (!tag.isEmpty()) {
        const int t = Grupo.indexOf(tag);
        if (t >= 0 && p >= 0 && p < t)
            p = acha(t);
    }
    if (p < 0)
        return {};
    const QString resto = Apara(Grupo.mid(p + tamanho));
    const int duplas = resto.indexOf(u'"');
    const int simples = resto.indexOf(u'\'');
    // Whichever quote appears first delimits the value, so the other kind may occur inside it, as
    // in 'a"b'.
    const QChar aspas = simples >= 0 && (duplas < 0 || simples < duplas) ? u'\'' : u'"';
    const int a = resto.indexOf(aspas);
    if (a < 0)
        return {};
    const int b = resto.indexOf(aspas, a + 1);
    if (b < 0)
        return {};
    const QString valor = AparaEsquerda(resto.mid(a + 1, b - a - 1));
    if (valor.isEmpty())
        return {};
    // Text in a CDATA section is literal, so entities in it must not be decoded; the markers stay
    // in the result.
    return valor.contains(QStringLiteral("<![CDATA[")) ? valor : DecodificaEntidadesXml(valor);
}

// Positions count from 1 and 0 means not found: "a" in "banana" gives 6.
int TLeitor::PosLast(const QString& SubStr, const QString& S) {
    if (SubStr.isEmpty())
        return 0;
    const int i = S.lastIndexOf(SubStr);
    return i < 0 ? 0 : i + 1;
}

// Saved groups form a stack, so nested saves are restored in reverse order.
void TLeitor::GroupStore() {
    FGruposSalvos.append(Grupo);
}

// With nothing saved, the whole document becomes the current group. Without ARemoveLast the saved
// group stays on the stack and can be restored again.
void TLeitor::GroupRestore(bool ARemoveLast) {
    if (FGruposSalvos.isEmpty()) {
        Grupo = Arquivo;
        return;
    }
    Grupo = FGruposSalvos.last();
    if (ARemoveLast)
        FGruposSalvos.removeLast();
}

} // namespace velk
