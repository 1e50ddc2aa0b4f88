/*
 * Turns a JSON template and in-memory tables into laid-out pages, then draws them on a paged
 * device or into a PDF. Loading fills FModelo, from which Reconstroi derives the margins and a
 * flat object list. PrepareReport walks the bands, evaluates texts and conditions against tables
 * and variables, and leaves finished items in FPaginas, in millimetres. Desenha only reads those
 * pages, so data changed after PrepareReport does not show until it runs again. The order is
 * therefore load, set margins and data, prepare, then draw or export.
 */
#include "UFisRelatorio.h"

#include "UCurrency.h"
#include "UFisException.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

namespace velk {

namespace {

// Layout is measured at this resolution; drawing converts to the device's.
constexpr int kDpiMedida = 300;
constexpr double kMmPorPolegada = 25.4;

// A 1 x 1 image, built on first use, serves as the measuring device so that fonts resolve at
// kDpiMedida. Qt takes dots per metre, so 300 / 0.0254 is rounded to 11811.
QPaintDevice& DispositivoMedida() {
    static QImage imagem = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(kDpiMedida / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return imagem;
}

// The layout is kept in millimetres; 25.4 mm at 300 dpi gives 300 px, and PxParaMm is the inverse.
double MmParaPx(double mm, double dpi) {
    return mm * dpi / kMmPorPolegada;
}

double PxParaMm(double px, double dpi) {
    return px * kMmPorPolegada / dpi;
}

// Line breaks of the data (CR LF, LF CR, lone CR) become one LF each.
QString NormalizaQuebras(QString texto) {
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    // Lone CRs are replaced last: done first, this would turn a CR LF pair into two line breaks.
    texto.replace(u'\r', u'\n');
    // Trailing breaks would add blank lines to the measured height and push the objects below
    // further down.
    while (texto.endsWith(u'\n'))
        texto.chop(1);
    return texto;
}

// Escaped text in which only <b> and </b> stay markup.
QString ParaHtml(const QString& texto) {
    QString h = NormalizaQuebras(texto).toHtmlEscaped();
    // Has to follow the escaping, which would otherwise escape the restored tags as well. Case is
    // ignored, so an upper-case bold tag also counts; other markup prints as typed.
    h.replace(QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>"), Qt::CaseInsensitive);
    h.replace(QStringLiteral("&lt;/b&gt;"), QStringLiteral("</b>"), Qt::CaseInsensitive);
    h.replace(u'\n', QStringLiteral("<br>"));
    return h;
}

// Names are matched exactly; an empty or unknown one falls back to left.
int Alinhamento(const QString& nome) {
    if (nome == QStringLiteral("centro"))
        return Qt::AlignHCenter;
    if (nome == QStringLiteral("direita"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

// Serves both AlturaTextoMm for measuring and Desenha for drawing, so that the same font, margin
// and wrap rules apply to both. Only the device and the width in its pixels differ.
void PreparaDocumento(QTextDocument& doc, const TItemPagina& item, double larguraPx,
                      QPaintDevice* dispositivo) {
    doc.documentLayout()->setPaintDevice(dispositivo);
    doc.setDefaultFont(item.fonte);
    // A document starts with a margin of its own, which would narrow the text and add to its
    // height.
    doc.setDocumentMargin(0);
    QTextOption opcao;
    opcao.setAlignment(Qt::Alignment(item.alinhamento));
    // Also breaks inside a word that is wider than the box, such as a long number without blanks.
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(opcao);
    doc.setHtml(item.texto);
    doc.setTextWidth(larguraPx);
}

// Returns the height the text needs at the given width. Plain text is measured with the flags
// Desenha passes to drawText; changing them in one place only would make the reserved height
// wrong.
double AlturaTextoMm(const TItemPagina& item, double larguraMm) {
    const double larguraPx = MmParaPx(larguraMm, kDpiMedida);
    if (item.tipo == TItemPagina::Html) {
        QTextDocument doc;
        PreparaDocumento(doc, item, larguraPx, &DispositivoMedida());
        return PxParaMm(doc.size().height(), kDpiMedida);
    }
    const QFontMetricsF metricas(item.fonte, &DispositivoMedida());
    // The height of 1e7 px leaves the text room to grow, so only the width makes it wrap.
    const QRectF r = metricas.boundingRect(QRectF(0, 0, larguraPx, 1e7),
                                           item.alinhamento | Qt::TextWordWrap, item.texto);
    return PxParaMm(r.height(), kDpiMedida);
}

} // namespace

TFisRelatorio::TFisRelatorio() = default;

void TFisRelatorio::LoadFromFile(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFisException(f.errorString());
    LoadFromText(f.readAll());
    // Set after LoadFromText, which clears FileName.
    FileName = arquivo;
}

// Parses and checks the template before changing any member: when it throws, the previous model,
// file name and objects are still in place.
void TFisRelatorio::LoadFromText(const QByteArray& texto) {
    QJsonParseError erro;
    const QJsonDocument doc = QJsonDocument::fromJson(texto, &erro);
    if (erro.error != QJsonParseError::NoError)
        throw EFisException(QStringLiteral("modelo ilegível (%1, posição %2)")
                                .arg(erro.errorString())
                                .arg(erro.offset));
    if (!doc.isObject() || !doc.object().value(QStringLiteral("bandas")).isArray() ||
        !doc.object().value(QStringLiteral("pagina")).isObject())
        throw EFisException(QStringLiteral("modelo sem página ou sem bandas"));
    FModelo = doc.object();
    FileName.clear();
    Reconstroi();
    FCarregado = true;
}

// Lists each band followed by its own objects and resets the four margins to the template's, 0
// where one is missing. A new load therefore overwrites margins changed since the last one and
// invalidates pointers obtained from FindObject or Objetos.
void TFisRelatorio::Reconstroi() {
    FObjetos.clear();
    const QJsonObject pagina = FModelo.value(QStringLiteral("pagina")).toObject();
    MargemEsquerda = pagina.value(QStringLiteral("margemEsquerda")).toDouble();
    MargemSuperior = pagina.value(QStringLiteral("margemSuperior")).toDouble();
    MargemDireita = pagina.value(QStringLiteral("margemDireita")).toDouble();
    MargemInferior = pagina.value(QStringLiteral("margemInferior")).toDouble();
    int sem = 0;
    auto acrescenta = [&](const QJsonObject& def, const QString& tipo) {
        TObjetoRelatorio o;
        o.Nome = def.value(QStringLiteral("nome")).toString();
        // Nameless entries, bands included, are numbered across the whole template as #1, #2 and
        // so on, so an empty name matches nothing in the list.
        if (o.Nome.isEmpty())
            o.Nome = QStringLiteral("#%1").arg(++sem);
        o.Tipo = tipo;
        o.Visivel = def.value(QStringLiteral("visivel")).toBool(true);
        o.Definicao = def;
        FObjetos.append(o);
    };
    for (const QJsonValue& b : FModelo.value(QStringLiteral("bandas")).toArray()) {
        const QJsonObject banda = b.toObject();
        acrescenta(banda, QStringLiteral("banda"));
        for (const QJsonValue& o : banda.value(QStringLiteral("objetos")).toArray())
            acrescenta(o.toObject(), o.toObject().value(QStringLiteral("tipo")).toString());
    }
}

// Ignores case and returns the first match in template order, so names need to be unique to be
// reachable. Returns null when there is none.
TObjetoRelatorio* TFisRelatorio::FindObject(const QString& nome) {
    for (TObjetoRelatorio& o : FObjetos)
        if (o.Nome.compare(nome, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

QList<TObjetoRelatorio*> TFisRelatorio::Objetos() {
    QList<TObjetoRelatorio*> r;
    for (TObjetoRelatorio& o : FObjetos)
        r.append(&o);
    return r;
}

TFisTabelaMemoria* TFisRelatorio::Tabela(const QString& nome) const {
    for (TFisTabelaMemoria* t : FTabelas)
        if (t->Nome().compare(nome, Qt::CaseInsensitive) == 0)
            return t;
    return nullptr;
}

// Reads the field from the table's current record. FLinhaAtual has an entry only while a data band
// runs over that table; otherwise record 0 is used, which lets a heading band show fields. Keys
// are upper case to fit the case-blind lookup in Tabela. An unknown table gives a null value.
QVariant TFisRelatorio::ValorCampo(const QString& tabela, const QString& campo) const {
    const TFisTabelaMemoria* t = Tabela(tabela);
    if (!t)
        return {};
    return t->Valor(FLinhaAtual.value(tabela.toUpper(), 0), campo);
}

// Replaces [Variable] and [Table.Field:format] marks and copies the text between them. With Caixa
// set to 'A1', "PDV [Caixa]." becomes "PDV A1.". Brackets that do not fit the pattern, such as
// [1], stay as typed; an unknown variable or a null field leaves nothing.
QString TFisRelatorio::Avalia(const QString& texto) const {
    static const QRegularExpression expressao(
        QStringLiteral("\\[([A-Za-z_]\\w*)(?:\\.(\\w+))?(?::(\\w+))?\\]"));
    QString r;
    qsizetype fim = 0;
    auto it = expressao.globalMatch(texto);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        r += texto.mid(fim, m.capturedStart() - fim);
        fim = m.capturedEnd();
        const QString formato = m.captured(3);
        // Without a field part the name is a variable, and a format has no effect on it.
        if (m.captured(2).isEmpty()) {
            QString v = Variaveis.value(m.captured(1));
            // Drops one pair of enclosing quotes. The size check keeps a lone quote, which both
            // starts and ends the text, from counting as a pair.
            if (v.size() >= 2 && v.startsWith(u'\'') && v.endsWith(u'\''))
                v = v.mid(1, v.size() - 2);
            r += v;
            continue;
        }
        const QVariant v = ValorCampo(m.captured(1), m.captured(2));
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::Double:
            // Only "inteiro" drops the decimals, rounding to the nearest: 2.6 gives 3. Any other
            // format, or none, takes the two-decimal path, and Condicao relies on zero reading
            // "0,00" there.
            r += formato == QStringLiteral("inteiro")
                     ? QString::number(qRound64(v.toDouble()))
                     : Currency::DeDouble(v.toDouble()).ParaTextoBr(2);
            break;
        case QMetaType::QDateTime:
            // The format "data" leaves out the time; anything else prints date and time.
            r += v.toDateTime().toString(formato == QStringLiteral("data")
                                             ? QStringLiteral("dd/MM/yyyy")
                                             : QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            break;
        case QMetaType::QByteArray: // a text memo (justification, correction)
            r += QString::fromUtf8(v.toByteArray());
            break;
        case QMetaType::Bool:
            r += v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
            break;
        default:
            r += v.toString();
        }
    }
    return r + texto.mid(fim);
}

// "Tabela.Campo" shows the object when the field is not empty (nor a zero
// amount), "!..." when it is; "Tabela.Campo=valor" compares the text.
bool TFisRelatorio::CondicaoVisivel(const QJsonObject& def) const {
    // An absent or blank visivelSe shows the object.
    const QString condicoes = def.value(QStringLiteral("visivelSe")).toString().trimmed();
    if (condicoes.isEmpty())
        return true;
    // "a&b": every condition must hold.
    for (const QString& parte : condicoes.split(u'&', Qt::SkipEmptyParts))
        if (!Condicao(parte.trimmed()))
            return false;
    return true;
}

// Runs the name through Avalia, so a variable works as well as Table.Field, and amounts compare in
// their printed form. Take "!Venda.Troco=5,00" when the field prints as "5,00": the comparison
// holds, and the leading "!" turns the result to false.
bool TFisRelatorio::Condicao(QString condicao) const {
    bool negar = condicao.startsWith(u'!');
    if (negar)
        condicao = condicao.mid(1);
    QString esperado;
    // The first "=" splits the condition, so the expected value may itself contain one.
    const qsizetype igual = condicao.indexOf(u'=');
    const bool compara = igual >= 0;
    if (compara) {
        esperado = condicao.mid(igual + 1);
        condicao = condicao.left(igual);
    }
    const QString valor = Avalia(u'[' + condicao + u']').trimmed();
    const bool r =
        compara ? valor == esperado : !valor.isEmpty() && valor != QStringLiteral("0,00");
    return negar ? !r : r;
}

// Returns false when no template is loaded. With ClearLastReport false the new pages are appended
// to the earlier ones, so several reports can come out as one document. A page height of 0 or none
// means a roll, whose single page is as long as its content.
bool TFisRelatorio::PrepareReport(bool ClearLastReport) {
    if (!FCarregado)
        return false;
    if (ClearLastReport)
        FPaginas.clear();
    const QJsonObject defPagina = FModelo.value(QStringLiteral("pagina")).toObject();
    const double largura = defPagina.value(QStringLiteral("largura")).toDouble(80);
    const double alturaFixa = defPagina.value(QStringLiteral("altura")).toDouble(0);
    const double larguraUtil = largura - MargemEsquerda - MargemDireita;
    // Positions and widths are written for the template's own margins; other
    // margins stretch or shrink them so that nothing leaves the paper.
    const double larguraModelo = largura -
                                 defPagina.value(QStringLiteral("margemEsquerda")).toDouble() -
                                 defPagina.value(QStringLiteral("margemDireita")).toDouble();
    // On 80 mm paper with template margins of 5 + 5 and current margins of 10 + 10, the factor is
    // 60 / 70, so an x of 35 becomes 30. Heights and font sizes are not scaled.
    const double escalaX = larguraModelo > 0 ? larguraUtil / larguraModelo : 1.0;
    const QJsonObject defFonte = FModelo.value(QStringLiteral("fonte")).toObject();
    QFont fontePadrao(
        defFonte.value(QStringLiteral("familia")).toString(QStringLiteral("DejaVu Sans")));
    fontePadrao.setPointSizeF(defFonte.value(QStringLiteral("tamanho")).toDouble(7));
    // Hinting would fit glyph widths to one resolution's pixels, and lines could then break
    // differently on the device than when measured.
    fontePadrao.setHintingPreference(QFont::PreferNoHinting);

    FLinhaAtual.clear();
    TPaginaPreparada pagina;
    pagina.tamanho = QSizeF(largura, alturaFixa);
    double topo = MargemSuperior;
    // Stores a copy of the current page and reuses the object for the next one, which keeps the
    // same size.
    auto novaPagina = [&] {
        FPaginas.append(pagina);
        pagina.itens.clear();
        topo = MargemSuperior;
    };

    // Lays one band out at `topo`; its items in page coordinates.
    auto disporBanda = [&](const QJsonObject& banda) {
        // Vertical positions are still relative to the band's top here; imprimeBanda adds topo
        // once it knows which page the band lands on.
        QList<TItemPagina> itens;
        // Rows by original bottom (in hundredths of a mm) and how much they
        // grew: the largest change of the row's objects, so a row shrinks only
        // when every object on it is hidden.
        QMap<qint64, double> crescimentos;
        auto registra = [&](double fundoOriginal, double delta) {
            const qint64 chave = qRound64(fundoOriginal * 100);
            // When one object is hidden with -3 and its neighbour stays with 0, the maximum is 0
            // and the row keeps its height. The contains test is needed because a missing entry
            // reads as 0, which would cancel a first negative change.
            crescimentos[chave] =
                crescimentos.contains(chave) ? std::max(crescimentos[chave], delta) : delta;
        };
        // The band's declared height is a minimum: fundo can only grow from here.
        double fundo = banda.value(QStringLiteral("altura")).toDouble(0);
        QList<QJsonObject> defs;
        for (const QJsonValue& v : banda.value(QStringLiteral("objetos")).toArray())
            defs.append(v.toObject());
        // An object's shift depends on the rows above it, so those must be registered first. The
        // stable sort keeps the template order, and so the drawing order, for objects with the
        // same y.
        std::stable_sort(defs.begin(), defs.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value(QStringLiteral("y")).toDouble() <
                   b.value(QStringLiteral("y")).toDouble();
        });
        int sem = 0;
        for (const QJsonObject& def : defs) {
            const double y0 = def.value(QStringLiteral("y")).toDouble();
            const double altura = def.value(QStringLiteral("altura")).toDouble(3);
            double deslocamento = 0;
            // Adds up the changes of the rows that ended at or above this object's top, with 0.01
            // mm of tolerance. A text at y 0, 3 mm high, that needs 5 mm registers +2 under key
            // 300; an object at y 3 accepts keys up to 301 and so moves to 5.
            for (auto c = crescimentos.cbegin(); c != crescimentos.cend(); ++c)
                if (c.key() <= qRound64(y0 * 100) + 1)
                    deslocamento += c.value();
            QString nome = def.value(QStringLiteral("nome")).toString();
            Q_UNUSED(sem);
            // Objects without a listed name get a temporary one, so OnBeforePrint sees them too. A
            // handler must not keep its address, as it ends with this pass of the loop.
            TObjetoRelatorio* objeto = nome.isEmpty() ? nullptr : FindObject(nome);
            TObjetoRelatorio temporario;
            if (!objeto) {
                temporario.Nome = nome;
                temporario.Tipo = def.value(QStringLiteral("tipo")).toString();
                temporario.Definicao = def;
                objeto = &temporario;
            }
            // Visibility and picture are reset for each printing, so what a handler did for one
            // record does not carry over to the next. A Visivel set before PrepareReport is
            // overwritten here; OnBeforePrint is the place to change it.
            objeto->Visivel = def.value(QStringLiteral("visivel")).toBool(true);
            objeto->Imagem = QImage();
            if (OnBeforePrint)
                OnBeforePrint(*objeto);
            const bool encolhe = def.value(QStringLiteral("ocultarVazio")).toBool(false);
            // A hidden object still counts for its row: with ocultarVazio it asks for the full
            // height back, otherwise it registers 0 and its space stays blank.
            if (!objeto->Visivel || !CondicaoVisivel(def)) {
                registra(y0 + altura, encolhe ? -altura : 0);
                continue;
            }
            const double x = def.value(QStringLiteral("x")).toDouble(0) * escalaX;
            // An object without a width of its own reaches to the right margin.
            const double w = def.contains(QStringLiteral("largura"))
                                 ? def.value(QStringLiteral("largura")).toDouble() * escalaX
                                 : larguraUtil - x;
            TItemPagina item;
            double h = altura;
            if (objeto->Tipo == QStringLiteral("texto")) {
                const QString texto = Avalia(def.value(QStringLiteral("texto")).toString());
                if (encolhe && texto.trimmed().isEmpty()) {
                    registra(y0 + altura, -altura);
                    continue;
                }
                item.fonte = fontePadrao;
                if (def.contains(QStringLiteral("tamanho")))
                    item.fonte.setPointSizeF(def.value(QStringLiteral("tamanho")).toDouble());
                item.fonte.setBold(def.value(QStringLiteral("negrito")).toBool(false));
                item.alinhamento = Alinhamento(def.value(QStringLiteral("alinhamento")).toString());
                const bool html = def.value(QStringLiteral("html")).toBool(false);
                item.tipo = html ? TItemPagina::Html : TItemPagina::Texto;
                item.texto = html ? ParaHtml(texto) : NormalizaQuebras(texto);
                // The box grows with its text but does not fall below the declared height.
                h = std::max(altura, AlturaTextoMm(item, w));
            } else if (objeto->Tipo == QStringLiteral("imagem")) {
                item.tipo = TItemPagina::Imagem;
                item.imagem = objeto->Imagem;
                const QString campo = def.value(QStringLiteral("campo")).toString();
                // A picture supplied by OnBeforePrint takes precedence over the table field.
                if (item.imagem.isNull() && campo.contains(u'.')) {
                    const QVariant v =
                        ValorCampo(campo.section(u'.', 0, 0), campo.section(u'.', 1));
                    item.imagem = QImage::fromData(v.toByteArray());
                }
                if (item.imagem.isNull())
                    continue;
                // For a picture this member is no alignment: 1 tells Desenha to scale without
                // smoothing.
                item.alinhamento = def.value(QStringLiteral("pixelado")).toBool(false) ? 1 : 0;
            } else if (objeto->Tipo == QStringLiteral("linha")) {
                // A line keeps a little room below it.
                item.tipo = TItemPagina::Linha;
                h = 0.6;
            } else {
                continue;
            }
            item.retangulo = QRectF(MargemEsquerda + x, y0 + deslocamento, w, h);
            registra(y0 + altura, std::max(0.0, h - altura));
            fundo = std::max(fundo, y0 + deslocamento + h);
            itens.append(item);
        }
        return QPair<QList<TItemPagina>, double>(itens, fundo);
    };

    auto imprimeBanda = [&](const QJsonObject& banda) {
        auto [itens, altura] = disporBanda(banda);
        // With a height of 297 and a bottom margin of 10, a 12 mm band at 280 would end at 292,
        // past 287, and goes to a new page. The test for items avoids an empty page before a band
        // taller than the paper; such a band is not split.
        if (alturaFixa > 0 && topo + altura > alturaFixa - MargemInferior &&
            !pagina.itens.isEmpty())
            novaPagina();
        for (TItemPagina& item : itens) {
            item.retangulo.translate(0, topo);
            pagina.itens.append(item);
        }
        topo += altura;
    };

    for (const QJsonValue& b : FModelo.value(QStringLiteral("bandas")).toArray()) {
        const QJsonObject banda = b.toObject();
        // The handler runs once for the band, before its records, and can suppress it as a whole.
        // A nameless band is not found and gets no call.
        TObjetoRelatorio* objeto = FindObject(banda.value(QStringLiteral("nome")).toString());
        if (objeto) {
            objeto->Visivel = banda.value(QStringLiteral("visivel")).toBool(true);
            if (OnBeforePrint)
                OnBeforePrint(*objeto);
            if (!objeto->Visivel)
                continue;
        }
        if (!CondicaoVisivel(banda))
            continue;
        const QString tabela = banda.value(QStringLiteral("tabela")).toString();
        if (banda.value(QStringLiteral("tipo")).toString() == QStringLiteral("dados")) {
            // A data band prints once per record, so a missing or empty table prints nothing.
            const TFisTabelaMemoria* t = Tabela(tabela);
            const int linhas = t ? t->RecordCount() : 0;
            for (int i = 0; i < linhas; ++i) {
                // Points the fields of this table at record i for the texts, conditions and
                // pictures of this pass.
                FLinhaAtual[tabela.toUpper()] = i;
                imprimeBanda(banda);
            }
            // After the loop the table's fields read its first record again.
            FLinhaAtual.remove(tabela.toUpper());
        } else {
            imprimeBanda(banda);
        }
    }
    // The roll's length is known only now: a top margin of 3, bands of 40 and 20 and a bottom
    // margin of 5 give 68 mm.
    if (alturaFixa <= 0)
        pagina.tamanho.setHeight(topo + MargemInferior);
    FPaginas.append(pagina);
    return true;
}

// Paints the prepared pages in order without changing them. With primeiraPaginaIniciada the first
// page's size is left as the caller set it up. Having no pages, or a device that refuses to start,
// add a page or finish, ends in an EFisException.
void TFisRelatorio::Desenha(QPagedPaintDevice& dispositivo, bool primeiraPaginaIniciada) const {
    if (FPaginas.isEmpty())
        throw EFisException(QStringLiteral("relatório sem páginas"));
    QPainter pintor;
    bool primeira = true;
    for (const TPaginaPreparada& pagina : FPaginas) {
        // The item positions already include the report's margins, so the device must not add its
        // own.
        dispositivo.setPageMargins(QMarginsF(0, 0, 0, 0));
        // The exact match keeps Qt from replacing an odd roll length with a standard size close to
        // it.
        const QPageSize tamanho(pagina.tamanho, QPageSize::Millimeter, QString(),
                                QPageSize::ExactMatch);
        if (primeira) {
            if (!primeiraPaginaIniciada)
                dispositivo.setPageSize(tamanho);
            if (!pintor.begin(&dispositivo))
                throw EFisException(QStringLiteral("não foi possível iniciar a impressão"));
            primeira = false;
        } else {
            // The size is set before newPage because it takes effect on the page started next.
            dispositivo.setPageSize(tamanho);
            if (!dispositivo.newPage())
                throw EFisException(QStringLiteral("não foi possível iniciar nova página"));
        }
        const double dpi = dispositivo.logicalDpiY();
        auto px = [dpi](const QRectF& r) {
            return QRectF(MmParaPx(r.x(), dpi), MmParaPx(r.y(), dpi), MmParaPx(r.width(), dpi),
                          MmParaPx(r.height(), dpi));
        };
        for (const TItemPagina& item : pagina.itens) {
            const QRectF r = px(item.retangulo);
            switch (item.tipo) {
            case TItemPagina::Texto:
                pintor.setFont(item.fonte);
                pintor.setPen(Qt::black);
                pintor.drawText(r, item.alinhamento | Qt::TextWordWrap, item.texto);
                break;
            case TItemPagina::Html: {
                QTextDocument doc;
                // The document is laid out again for this device, with the box width in its
                // pixels.
                PreparaDocumento(doc, item, r.width(), &dispositivo);
                pintor.save();
                // drawContents paints from the origin, so the painter is moved to the box; save
                // and restore keep that shift from reaching the next items.
                pintor.translate(r.topLeft());
                doc.drawContents(&pintor);
                pintor.restore();
                break;
            }
            case TItemPagina::Imagem: {
                // A picture keeps its proportions inside its box; a QR code is
                // enlarged module by module so that it stays sharp.
                const QSize alvo =
                    item.imagem.size().scaled(r.size().toSize(), Qt::KeepAspectRatio);
                const QImage imagem = item.imagem.scaled(
                    alvo, Qt::KeepAspectRatio,
                    item.alinhamento == 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
                // Centred across the box and aligned to its top: a 29 x 29 picture in a 400 x 300
                // px box is drawn at 300 x 300, 50 px from the left edge.
                const QPointF canto(r.x() + (r.width() - alvo.width()) / 2, r.y());
                pintor.drawImage(canto, imagem);
                break;
            }
            case TItemPagina::Linha: {
                QPen pena(Qt::black);
                pena.setStyle(Qt::DashLine);
                pena.setWidthF(MmParaPx(0.2, dpi));
                pintor.setPen(pena);
                // The line runs along the top of its box; the rest of the box height is the room
                // below it.
                pintor.drawLine(QPointF(r.left(), r.top()), QPointF(r.right(), r.top()));
                break;
            }
            }
        }
    }
    if (!pintor.end())
        throw EFisException(QStringLiteral("não foi possível concluir a impressão"));
}

void TFisRelatorio::ExportaPDF(QIODevice& destino, const TMetadadosPdf& metadados) const {
    QPdfWriter pdf(&destino);
    // Using the measuring resolution keeps the line breaks in step with the heights reserved by
    // PrepareReport.
    pdf.setResolution(kDpiMedida);
    pdf.setTitle(metadados.Titulo);
    pdf.setCreator(metadados.Criador);
    // Author, subject, keywords and producer go in the XMP packet: the writer
    // has no fields of its own for them.
    const QString xmp =
        QStringLiteral(
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
            "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
            "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
            "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
            "<dc:description><rdf:Alt><rdf:li "
            "xml:lang='x-default'>%3</rdf:li></rdf:Alt></dc:description>"
            "<pdf:Keywords>%4</pdf:Keywords><pdf:Producer>%5</pdf:Producer>"
            "<xmp:CreatorTool>%6</xmp:CreatorTool>"
            "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
            .arg(metadados.Titulo.toHtmlEscaped(), metadados.Autor.toHtmlEscaped(),
                 metadados.Assunto.toHtmlEscaped(), metadados.PalavrasChave.toHtmlEscaped(),
                 metadados.Produtor.toHtmlEscaped(), metadados.Criador.toHtmlEscaped());
    // The packet is not filled from setTitle and setCreator, so it repeats both values. Passing
    // all values to one arg call replaces them in a single pass, so a "%2" inside a title stays
    // plain text, and the escaping keeps "&" and angle brackets from breaking the XML.
    pdf.setDocumentXmpMetadata(xmp.toUtf8());
    Desenha(pdf);
}

} // namespace velk
