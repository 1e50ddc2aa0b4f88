// Fitting a window designed for 1024 x 768 to the terminal's screen.
//
// The windows are laid out in two ways: controls placed by hand (no layout in
// their parent) and controls that a Qt layout places. A control placed by hand
// is moved and resized by the factors. In a layout the layout keeps the places:
// its margins and spacing, the fixed and minimum sizes of its controls and its
// fixed spacers are scaled instead, so that a control gets the place it would
// have had by hand. What a layout stretches (the width of a panel at the top or
// bottom of a vertical box, the height of one at the side of a horizontal box,
// the part that takes the rest) follows its parent, as a docked panel does.
//
// The point of sale scales a window, its controls and their fonts by one
// factor, so that the design keeps its proportions on a screen of any shape.
#include "UDM.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMainWindow>
#include <QScreen>
#include <QSpacerItem>
#include <QStatusBar>
#include <QTableView>
#include <QVariantMap>
#include <QWidget>
#include <algorithm>
#include <cmath>

QSize TamanhoTela(const QWidget* w) {
    QScreen* tela = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return tela ? tela->size() : QSize(1024, 768);
}

QRect AreaLivreTela(const QWidget* w) {
    QScreen* tela = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return tela ? tela->availableGeometry() : QRect(0, 0, 1024, 768);
}

int AlturaBarraTarefas(const QWidget* w) {
    QScreen* tela = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return tela ? tela->size().height() - tela->availableGeometry().height() : 0;
}

namespace {

// The design values of an object, kept on it the first time the window is
// scaled: scaling again starts from them, never from values already scaled.
constexpr const char* Projeto = "velkProjetoEscala";

// Pictures of the restaurant tables follow the font factor.
const QString ImagensMesas = QStringLiteral("ImagensMesas");

bool ControleDaJanela(const QWidget* w) {
    // Only the window's own controls count, not the parts Qt builds inside them.
    return !w->isWindow() && !w->objectName().isEmpty() &&
           !w->objectName().startsWith(QStringLiteral("qt_"));
}

bool LayoutDaJanela(const QLayout* l) {
    const QWidget* dono = l->parentWidget();
    if (dono && dono->layout() == l &&
        (qobject_cast<const QMainWindow*>(dono) || qobject_cast<const QStatusBar*>(dono)))
        return false; // the frame of a main window or status bar is Qt's own
    return !l->objectName().isEmpty() && !l->objectName().startsWith(QStringLiteral("qt_"));
}

bool ContemControle(const QLayout* l, const QWidget* w) {
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (item->widget() == w)
            return true;
        if (item->layout() && ContemControle(item->layout(), w))
            return true;
    }
    return false;
}

enum class TColocacao { Livre, Layout, PainelStatus };

TColocacao Colocacao(const QWidget* w) {
    const QWidget* pai = w->parentWidget();
    if (qobject_cast<const QStatusBar*>(pai))
        return TColocacao::PainelStatus;
    if (qobject_cast<const QMainWindow*>(pai)) // central widget and bars
        return TColocacao::Layout;
    if (pai && pai->layout() && ContemControle(pai->layout(), w))
        return TColocacao::Layout;
    return TColocacao::Livre;
}

int TamanhoFonte(const QFont& f) {
    return f.pointSize() > 0 ? f.pointSize() : f.pixelSize();
}

QFont FonteComTamanho(QFont f, int tamanho) {
    tamanho = qMax(1, tamanho);
    if (f.pointSize() > 0)
        f.setPointSize(tamanho);
    else
        f.setPixelSize(tamanho);
    return f;
}

// The design values, recorded before the first change of the window.
QVariantMap Registra(QObject* o, const QVariantMap& valores) {
    const QVariant ja = o->property(Projeto);
    if (ja.isValid())
        return ja.toMap();
    o->setProperty(Projeto, valores);
    return valores;
}

void RegistraJanela(QWidget* F) {
    Registra(F, {{"tamanho", QVariant(F->size())},
                 {"minimo", QVariant(F->minimumSize())},
                 {"maximo", QVariant(F->maximumSize())},
                 {"fonte", F->font()}});
}

// The window's design font, under the family every window of the point of
// sale takes.
QFont FonteProjetoJanela(const QWidget* F, bool segoeUI = true) {
    QFont f = F->property(Projeto).toMap().value("fonte").value<QFont>();
    if (segoeUI)
        f.setFamily(QStringLiteral("Segoe UI"));
    return f;
}

// The font a control was designed with, as a window of the system means it: a
// control without a font of its own takes its parent's; one with a font of its
// own (a .ui may set only "bold") takes its parent's design font for whatever
// it does not set. Qt's own inheritance cannot tell: it counts what the parent
// set as set on the child too, and style sheets stop it altogether.
QFont FonteDeProjeto(const QWidget* w, const QFont& doPai) {
    if (!w->testAttribute(Qt::WA_SetFont))
        return doPai;
    const QFont propria = w->font();
    const QFont paiQt = w->parentWidget() ? w->parentWidget()->font() : doPai;
    uint mascara = 0;
    for (uint bit = 1; bit <= QFont::AllPropertiesResolved; bit <<= 1) {
        if (!(propria.resolveMask() & bit))
            continue;
        QFont so = propria;
        so.setResolveMask(bit);
        // Set on the control when the parent did not set it or has another value.
        if (!(paiQt.resolveMask() & bit) || so.resolve(paiQt) != paiQt)
            mascara |= bit;
    }
    QFont f = propria;
    f.setResolveMask(mascara);
    return f.resolve(doPai);
}

// Design value of an object: the nearest window control above it, or the window.
QVariantMap ProjetoDoPai(const QWidget* w, const QWidget* F) {
    for (const QWidget* p = w->parentWidget(); p && p != F; p = p->parentWidget()) {
        const QVariant v = p->property(Projeto);
        if (v.isValid())
            return v.toMap();
    }
    return {};
}

void RegistraControle(QWidget* w, const QWidget* F) {
    if (w->property(Projeto).isValid())
        return;
    const QVariantMap pai = ProjetoDoPai(w, F);
    const QFont doPai = pai.isEmpty() ? FonteProjetoJanela(F) : pai.value("fonte").value<QFont>();
    QVariantMap v{{"geometria", w->geometry()},
                  {"minimo", QVariant(w->minimumSize())},
                  {"maximo", QVariant(w->maximumSize())},
                  {"fonte", FonteDeProjeto(w, doPai)},
                  {"fontePropria", w->testAttribute(Qt::WA_SetFont)}};
    if (auto* grade = qobject_cast<QTableView*>(w)) {
        QHeaderView* colunas = grade->horizontalHeader();
        QVariantList larguras;
        for (int i = 0; i < colunas->count(); ++i)
            larguras << colunas->sectionSize(i);
        v.insert("colunas", larguras);
        v.insert("larguraPadrao", colunas->defaultSectionSize());
        v.insert("alturaLinha", grade->verticalHeader()->defaultSectionSize());
    }
    Registra(w, v);
}

void RegistraLayout(QLayout* l) {
    const QMargins m = l->contentsMargins();
    QVariantMap v{{"margens", QVariantList{m.left(), m.top(), m.right(), m.bottom()}},
                  {"espacamento", l->spacing()}};
    if (auto* g = qobject_cast<QGridLayout*>(l)) {
        v.insert("espacamentoH", g->horizontalSpacing());
        v.insert("espacamentoV", g->verticalSpacing());
    } else if (auto* f = qobject_cast<QFormLayout*>(l)) {
        v.insert("espacamentoH", f->horizontalSpacing());
        v.insert("espacamentoV", f->verticalSpacing());
    }
    QVariantList espacadores;
    for (int i = 0; i < l->count(); ++i) {
        QSpacerItem* e = l->itemAt(i)->spacerItem();
        espacadores << (e ? QVariant(e->sizeHint()) : QVariant());
    }
    v.insert("espacadores", espacadores);
    Registra(l, v);
}

// How a window and what it holds grow.
struct TFatores {
    double PW, PH; // places and sizes of the controls: across and down
    double Fonte;  // every font
    bool RotuloPW; // a label's font follows PW first (the updater's panel)
    QPoint Origem; // where the design's top left corner lands in the window
    double Dpi;    // of the screen: fonts grow by whole pixels (0: by whole sizes)
};

// The font at the fonts' factor. The point of sale takes the size whose pixels
// grow no more than the factor: a size rounded up to a whole point draws a text
// that fits its label at 1024 x 768 a few pixels wider than the label has grown.
// The updater rounds to the nearest whole size.
QFont FonteNoFator(const QFont& projeto, const TFatores& f) {
    if (f.Dpi <= 0)
        return FonteComTamanho(projeto, Escala(TamanhoFonte(projeto), f.Fonte));
    const auto reduz = [&](double pixels) {
        return qMax(1.0, std::floor(pixels * f.Fonte / 100 + 1e-9));
    };
    QFont r = projeto;
    if (projeto.pointSizeF() > 0)
        r.setPointSizeF(reduz(std::round(projeto.pointSizeF() * f.Dpi / 72)) * 72 / f.Dpi);
    else
        r.setPixelSize(int(reduz(projeto.pixelSize())));
    return r;
}

int EscalaLimite(int valor, double fator) {
    return valor >= QWIDGETSIZE_MAX ? valor : Escala(valor, fator);
}

void EscalaLimites(QWidget* w, const QVariantMap& p, double fatorLargura, double fatorAltura) {
    const QSize minimo = p.value("minimo").toSize();
    const QSize maximo = p.value("maximo").toSize();
    w->setMinimumSize(Escala(minimo.width(), fatorLargura), Escala(minimo.height(), fatorAltura));
    w->setMaximumSize(EscalaLimite(maximo.width(), fatorLargura),
                      EscalaLimite(maximo.height(), fatorAltura));
}

void EscalaLayout(QLayout* l, const TFatores& f) {
    const QVariantMap p = l->property(Projeto).toMap();
    const QVariantList m = p.value("margens").toList();
    l->setContentsMargins(Escala(m[0].toInt(), f.PW), Escala(m[1].toInt(), f.PH),
                          Escala(m[2].toInt(), f.PW), Escala(m[3].toInt(), f.PH));
    const auto espaco = [&](const char* chave, double fator) {
        const int v = p.value(chave).toInt();
        return v < 0 ? v : Escala(v, fator);
    };
    if (auto* g = qobject_cast<QGridLayout*>(l)) {
        g->setHorizontalSpacing(espaco("espacamentoH", f.PW));
        g->setVerticalSpacing(espaco("espacamentoV", f.PH));
    } else if (auto* fl = qobject_cast<QFormLayout*>(l)) {
        fl->setHorizontalSpacing(espaco("espacamentoH", f.PW));
        fl->setVerticalSpacing(espaco("espacamentoV", f.PH));
    } else if (auto* b = qobject_cast<QBoxLayout*>(l)) {
        const bool deLado =
            b->direction() == QBoxLayout::LeftToRight || b->direction() == QBoxLayout::RightToLeft;
        b->setSpacing(espaco("espacamento", deLado ? f.PW : f.PH));
    }
    const QVariantList espacadores = p.value("espacadores").toList();
    for (int i = 0; i < l->count() && i < espacadores.size(); ++i) {
        QSpacerItem* e = l->itemAt(i)->spacerItem();
        if (!e || !espacadores[i].isValid())
            continue;
        const QSize s = espacadores[i].toSize();
        e->changeSize(Escala(s.width(), f.PW), Escala(s.height(), f.PH),
                      e->sizePolicy().horizontalPolicy(), e->sizePolicy().verticalPolicy());
    }
    l->invalidate();
}

void EscalaGrade(QTableView* grade, const QVariantMap& p, const TFatores& f) {
    QHeaderView* colunas = grade->horizontalHeader();
    // The default first: changing it resizes every column.
    colunas->setDefaultSectionSize(Escala(p.value("larguraPadrao").toInt(), f.PW));
    const QVariantList larguras = p.value("colunas").toList();
    for (int i = 0; i < colunas->count() && i < larguras.size(); ++i)
        grade->setColumnWidth(i, Escala(larguras[i].toInt(), f.PW));
    // Rows stay as tall as the scaled font needs.
    grade->verticalHeader()->setDefaultSectionSize(Escala(p.value("alturaLinha").toInt(), f.Fonte));
}

// A font given whole, so that nothing of it depends on Qt's inheritance.
QFont Inteira(QFont f) {
    f.setResolveMask(QFont::AllPropertiesResolved);
    return f;
}

// The control's font after scaling; `doPai` is its parent's.
QFont FonteEscalada(const QWidget* w, const QVariantMap& p, const QFont& doPai, const TFatores& f) {
    const QFont projeto = p.value("fonte").value<QFont>();
    const int tamanho = TamanhoFonte(projeto);
    const bool propria = p.value("fontePropria").toBool();
    if (f.RotuloPW && qobject_cast<const QLabel*>(w)) {
        // The updater's labels follow the width; one with a font of its own is
        // then scaled again with the other fonts.
        const int largura = Escala(tamanho, f.PW);
        return FonteComTamanho(projeto, propria ? Escala(largura, f.Fonte) : largura);
    }
    if (propria || qobject_cast<const QTableView*>(w))
        return FonteNoFator(projeto, f);
    return doPai;
}

// Where and how large the window ends up, and the factors of what it holds.
struct TMedidasJanela {
    QRect janela;
    double largura, altura; // factors of the window's own limits
    TFatores fatores;
};

// The part of the screen that the factors describe, without what the desktop
// keeps for itself (the task bar).
QSize AreaDosFatores(const QWidget* F, double PW, double PH) {
    const QSize tela = TamanhoTela(F);
    const QRect livre = AreaLivreTela(F);
    return {Escala(1024, PW) - (tela.width() - livre.width()),
            Escala(768, PH) - (tela.height() - livre.height())};
}

// Centred on the screen; a window that would then lie under the task bar is
// centred in the free part instead.
QPoint Centrada(const QWidget* F, QSize tamanho) {
    const QSize tela = TamanhoTela(F);
    const QRect livre = AreaLivreTela(F);
    const QRect naTela(
        QPoint((tela.width() - tamanho.width()) / 2, (tela.height() - tamanho.height()) / 2),
        tamanho);
    if (livre.isEmpty() || livre.contains(naTela))
        return naTela.topLeft();
    return {livre.x() + qMax(0, (livre.width() - tamanho.width()) / 2),
            livre.y() + qMax(0, (livre.height() - tamanho.height()) / 2)};
}

// One factor for the window and everything in it, so that the design keeps its
// proportions: a text that fits its label or button at 1024 x 768 fits it on
// any screen, and nothing ends up beyond the window's edge or the screen's.
// The factor is the smaller of PW and PH, and no more than lets the window fit
// the free part of the screen. A full-screen window covers the screen above the
// task bar and its design, scaled by the largest factor that fits, is centred in it.
TMedidasJanela MedidasFatorUnico(const QWidget* F, QSize projeto, double PW, double PH,
                                 bool TelaInteira) {
    const QSize area = AreaDosFatores(F, PW, PH);
    double fator = qMin(PW, PH);
    TMedidasJanela m;
    if (TelaInteira) {
        const QSize tela = TamanhoTela(F);
        m.janela = QRect(0, 0, Escala(projeto.width(), PW), tela.height() - AlturaBarraTarefas(F));
        if (projeto.width() > 0 && projeto.height() > 0)
            fator = std::min({fator, m.janela.width() * 100.0 / projeto.width(),
                              m.janela.height() * 100.0 / projeto.height()});
    } else {
        if (area.width() > 0 && area.height() > 0 && projeto.width() > 0 && projeto.height() > 0)
            fator = std::min({fator, area.width() * 100.0 / projeto.width(),
                              area.height() * 100.0 / projeto.height()});
        const QSize tamanho(Escala(projeto.width(), fator), Escala(projeto.height(), fator));
        m.janela = QRect(Centrada(F, tamanho), tamanho);
    }
    QScreen* tela = F->screen() ? F->screen() : QGuiApplication::primaryScreen();
    m.largura = m.altura = fator;
    m.fatores = {fator, fator, fator, false, QPoint(), tela ? tela->logicalDotsPerInchY() : 96};
    if (TelaInteira)
        m.fatores.Origem =
            QPoint(qMax(0, (m.janela.width() - Escala(projeto.width(), fator)) / 2),
                   qMax(0, (m.janela.height() - Escala(projeto.height(), fator)) / 2));
    return m;
}

// The updater's panel: the width by PW, the height by the factor of the
// screen's shape, the controls' places across by PW and down by PH.
TMedidasJanela MedidasAtualizador(const QWidget* F, QSize projeto, double PW, double PH,
                                  bool TelaInteira, const TOpcoesEscala& opcoes) {
    TFatoresEscala forma;
    forma.PW = PW;
    forma.PH = PH;
    forma.Aspecto = PW > 0 ? (PH * 768) / (PW * 1024) : 0.75;
    const QSize tela = TamanhoTela(F);
    const double fatorAltura = TelaInteira ? PH : forma.Altura();
    int largura = Escala(projeto.width(), PW);
    int altura = !TelaInteira                    ? Escala(projeto.height(), fatorAltura)
                 : opcoes.AlturaTelaInteiraPorPH ? Escala(projeto.height(), PH)
                                                 : tela.height() - AlturaBarraTarefas(F);
    // Never larger than the free part of the screen the factors describe.
    const QSize limite = AreaDosFatores(F, PW, PH);
    const bool limitada = limite.width() > 0 && limite.height() > 0 &&
                          (largura > limite.width() || altura > limite.height());
    if (limitada) {
        largura = qMin(largura, limite.width());
        altura = qMin(altura, limite.height());
    }
    const QSize tamanho(largura, altura);
    TMedidasJanela m;
    m.janela = QRect(TelaInteira ? QPoint(0, 0) : Centrada(F, tamanho), tamanho);
    m.largura = PW;
    m.altura = fatorAltura;
    m.fatores = {PW, PH, (PW + PH) / 2, forma.Aspecto >= 0.75, QPoint(), 0};
    return m;
}

} // namespace

void TDM::MedeTela() {
    const QSize tela = TamanhoTela();
    const TFatoresEscala fatores = FatoresEscala(tela.width(), tela.height());
    PW = fatores.PW;
    PH = fatores.PH;
}

void TDM::ScaleForm(QWidget* F, bool TelaInteira) {
    EscalaJanela(F, PW, PH, TelaInteira);
}

void EscalaJanela(QWidget* F, double PW, double PH, bool TelaInteira, const TOpcoesEscala& opcoes) {
    if (!F)
        return;

    QList<QWidget*> controles;
    for (QWidget* w : F->findChildren<QWidget*>())
        if (ControleDaJanela(w))
            controles << w;
    QList<QLayout*> layouts;
    for (QLayout* l : F->findChildren<QLayout*>())
        if (LayoutDaJanela(l))
            layouts << l;

    // Every design value is taken before anything changes: a font of a control
    // that sets only some properties resolves against the unscaled window font.
    RegistraJanela(F);
    for (QWidget* w : controles) // parents before their children
        RegistraControle(w, F);
    for (QLayout* l : layouts)
        RegistraLayout(l);

    const QVariantMap pj = F->property(Projeto).toMap();
    const QSize projeto = pj.value("tamanho").toSize();
    const TMedidasJanela medidas =
        opcoes.FatorUnico ? MedidasFatorUnico(F, projeto, PW, PH, TelaInteira)
                          : MedidasAtualizador(F, projeto, PW, PH, TelaInteira, opcoes);
    const TFatores& f = medidas.fatores;

    // The window.
    const QFont projetoJanela = FonteProjetoJanela(F, opcoes.FonteSegoeUI);
    const QFont fonteJanela = Inteira(FonteNoFator(projetoJanela, f));
    F->setFont(fonteJanela);
    // A window of fixed size keeps its constraints around the new size.
    const QSize tamanho = medidas.janela.size();
    EscalaLimites(F, pj, medidas.largura, medidas.altura);
    F->setMinimumSize(F->minimumSize().boundedTo(tamanho));
    F->setMaximumSize(F->maximumSize().expandedTo(tamanho));
    F->resize(tamanho);
    F->move(medidas.janela.topLeft());

    for (QLayout* l : layouts)
        EscalaLayout(l, f);

    QHash<const QWidget*, QFont> fontes;
    const auto fonteDoPai = [&](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != F; p = p->parentWidget())
            if (fontes.contains(p))
                return fontes.value(p);
        return fonteJanela;
    };
    for (QWidget* w : controles) {
        const QVariantMap p = w->property(Projeto).toMap();
        const QFont fonte = Inteira(FonteEscalada(w, p, fonteDoPai(w), f));
        fontes.insert(w, fonte);
        w->setFont(fonte);
        if (qobject_cast<QListView*>(w)) // list views keep their design places
            continue;
        switch (Colocacao(w)) {
        case TColocacao::Livre: {
            EscalaLimites(w, p, f.PW, f.PH);
            const QRect g = p.value("geometria").toRect();
            // A picture covering the whole designed window is its background:
            // it covers the scaled window too.
            if (auto* fundo = qobject_cast<QLabel*>(w);
                fundo && w->parentWidget() == F && g == QRect(QPoint(0, 0), projeto)) {
                fundo->setScaledContents(true);
                w->setGeometry(QRect(QPoint(0, 0), tamanho));
                break;
            }
            const QPoint origem = w->parentWidget() == F ? f.Origem : QPoint();
            w->setGeometry(origem.x() + Escala(g.x(), f.PW), origem.y() + Escala(g.y(), f.PH),
                           Escala(g.width(), f.PW), Escala(g.height(), f.PH));
            break;
        }
        case TColocacao::Layout:
            EscalaLimites(w, p, f.PW, f.PH);
            break;
        case TColocacao::PainelStatus: // a status-bar panel: only its width
            EscalaLimites(w, p, f.PW, 100);
            break;
        }
        if (auto* grade = qobject_cast<QTableView*>(w))
            EscalaGrade(grade, p, f);
    }

    for (QObject* o : F->findChildren<QObject*>(ImagensMesas)) {
        if (!o->property("Width").isValid() || !o->property("Height").isValid())
            continue;
        const QVariantMap p =
            Registra(o, {{"largura", o->property("Width")}, {"altura", o->property("Height")}});
        o->setProperty("Width", Escala(p.value("largura").toInt(), f.Fonte));
        o->setProperty("Height", Escala(p.value("altura").toInt(), f.Fonte));
    }

    // Places in the layouts now, parents first, so that the window's code sees
    // the final geometry before it is shown.
    if (F->layout())
        F->layout()->activate();
    for (QWidget* w : controles)
        if (w->layout())
            w->layout()->activate();
}
