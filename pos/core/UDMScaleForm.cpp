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

struct TFatores {
    double PW, PH, Fonte;
};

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
QFont FonteEscalada(const QWidget* w, const QVariantMap& p, const QFont& doPai, const TFatores& f,
                    bool aspecto075) {
    const QFont projeto = p.value("fonte").value<QFont>();
    const int tamanho = TamanhoFonte(projeto);
    const bool propria = p.value("fontePropria").toBool();
    if (aspecto075 && qobject_cast<const QLabel*>(w)) {
        // A label follows the width; one with a font of its own is then scaled
        // again with the other fonts.
        const int largura = Escala(tamanho, f.PW);
        return FonteComTamanho(projeto, propria ? Escala(largura, f.Fonte) : largura);
    }
    if (propria || qobject_cast<const QTableView*>(w))
        return FonteComTamanho(projeto, Escala(tamanho, f.Fonte));
    return doPai;
}

} // namespace

void TDM::ScaleForm(QWidget* F, bool TelaInteira) {
    EscalaJanela(F, PW, PH, TelaInteira);
}

void EscalaJanela(QWidget* F, double PW, double PH, bool TelaInteira, const TOpcoesEscala& opcoes) {
    if (!F)
        return;
    const TFatores f{PW, PH, (PW + PH) / 2};
    // The screen's shape as the factors give it (the same as the screen's own).
    TFatoresEscala altura;
    altura.PW = PW;
    altura.PH = PH;
    altura.Aspecto = PW > 0 ? (PH * 768) / (PW * 1024) : 0.75;
    const bool aspecto075 = altura.Aspecto >= 0.75;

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

    // The window.
    const QVariantMap pj = F->property(Projeto).toMap();
    const QFont projetoJanela = FonteProjetoJanela(F, opcoes.FonteSegoeUI);
    const QFont fonteJanela =
        Inteira(FonteComTamanho(projetoJanela, Escala(TamanhoFonte(projetoJanela), f.Fonte)));
    F->setFont(fonteJanela);

    const QSize tela = TamanhoTela(F);
    const QSize projeto = pj.value("tamanho").toSize();
    const double fatorAltura = TelaInteira ? PH : altura.Altura();
    int largura = Escala(projeto.width(), PW);
    int alturaJanela = !TelaInteira                    ? Escala(projeto.height(), fatorAltura)
                       : opcoes.AlturaTelaInteiraPorPH ? Escala(projeto.height(), PH)
                                                       : tela.height() - AlturaBarraTarefas(F);
    // The height factor of a wide screen makes some windows taller than the
    // screen: never larger than the free part of the screen the factors
    // describe, or controls end up out of the cashier's reach.
    const QRect livre = AreaLivreTela(F);
    const QSize limite(Escala(1024, PW) - (tela.width() - livre.width()),
                       Escala(768, PH) - (tela.height() - livre.height()));
    const bool limitada = limite.width() > 0 && limite.height() > 0 &&
                          (largura > limite.width() || alturaJanela > limite.height());
    if (limitada) {
        largura = qMin(largura, limite.width());
        alturaJanela = qMin(alturaJanela, limite.height());
    }
    // A window of fixed size keeps its constraints around the new size.
    EscalaLimites(F, pj, PW, fatorAltura);
    F->setMinimumSize(F->minimumSize().boundedTo(QSize(largura, alturaJanela)));
    F->setMaximumSize(F->maximumSize().expandedTo(QSize(largura, alturaJanela)));
    F->resize(largura, alturaJanela);
    if (TelaInteira)
        F->move(0, 0);
    else if (limitada)
        F->move(livre.x() + qMax(0, (livre.width() - largura) / 2),
                livre.y() + qMax(0, (livre.height() - alturaJanela) / 2));
    else
        F->move((tela.width() - largura) / 2, (tela.height() - alturaJanela) / 2);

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
        const QFont fonte = Inteira(FonteEscalada(w, p, fonteDoPai(w), f, aspecto075));
        fontes.insert(w, fonte);
        w->setFont(fonte);
        if (qobject_cast<QListView*>(w)) // list views keep their design places
            continue;
        switch (Colocacao(w)) {
        case TColocacao::Livre: {
            EscalaLimites(w, p, PW, PH);
            const QRect g = p.value("geometria").toRect();
            w->setGeometry(Escala(g.x(), PW), Escala(g.y(), PH), Escala(g.width(), PW),
                           Escala(g.height(), PH));
            break;
        }
        case TColocacao::Layout:
            EscalaLimites(w, p, PW, PH);
            break;
        case TColocacao::PainelStatus: // a status-bar panel: only its width
            EscalaLimites(w, p, PW, 100);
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
