/*
 * Prices one code per Enter: eventFilter hands the key to BuscaCodigo, which normalises the text,
 * runs the fiscal check or the import, and then reads the product from the terminal's database.
 * FormShow has to run first, because it loads the length of a scale label's product code, which
 * BuscaCodigo cuts with. The result goes to the screen and to static members, shared by every
 * instance of the window. The fiscal verdict comes back through flags declared elsewhere, so they
 * are reset before the calls and read after them.
 */
#include "UConsProdCodBarra.h"

#include "UBanco.h"
#include "UDM.h"
#include "UEntradaVenda.h"
#include "ULog.h"
#include "UModal.h"
#include "UProdutoNaoCadastrado.h"
#include "URelogio.h"
#include "UTeclasConsulta.h"
#include "UVendaAtual.h"
#include "UVendasCaixaVELK.h"

#include <QKeyEvent>
#include <QSqlRecord>

using velk::Currency;

int TFrmConsProdCodBarra::TamanhoCodigo = 0;
// One is the neutral factor: a product found by its own barcode is priced for a single unit.
Currency TFrmConsProdCodBarra::QuantidadeEmbalagem = Currency::DeInteiro(1);
Currency TFrmConsProdCodBarra::Preco;
QString TFrmConsProdCodBarra::Unidade;

namespace {

// Both queries share this list, so BuscaCodigo reads the same field names whichever one matched.
// It must stay defined above them, since these constants are initialised from top to bottom.
const QString Colunas = QStringLiteral(
    "P.COD_PRO, P.NOME_PRO, P.VALOR_PRO, P.PROMOCAO_PRO, P.DATA_PRO_INI, P.DATA_PRO_FIM, "
    "U.DESCRICAO FROM ");
// The left join keeps a product that has no unit of measure; its unit then shows blank.
const QString SqlBarras = QStringLiteral("SELECT ") + Colunas +
                          QStringLiteral("PRODUTO P LEFT JOIN UNIDADE_MEDIDA U ON "
                                         "P.CODIGO_UNIDADE_SAIDA = U.CODIGO WHERE "
                                         "P.CODIGO_BARRA_PRO = :CODIGO");
const QString SqlEmbalagem =
    QStringLiteral("SELECT FIRST 1 E.QUANT, ") + Colunas +
    QStringLiteral("PRODUTO_EMBALAGENS E JOIN PRODUTO P ON E.COD_PRO = P.COD_PRO LEFT JOIN "
                   "UNIDADE_MEDIDA U ON P.CODIGO_UNIDADE_SAIDA = U.CODIGO WHERE "
                   "E.CODIGO_BARRA = :CODIGO");

// BuscaCodigo takes a record without fields as "no such code".
QSqlRecord Primeiro(const QSqlDatabase& db, const QString& sql, const QString& codigo) {
    return PrimeiraLinhaSql(db, sql, {{"CODIGO", codigo}});
}

// The promotion counts only while it runs (no dates: always), as the sale
// would charge it.
bool PromocaoValida(const QSqlRecord& p) {
    // A promotional price of zero or less means no promotion, whatever the dates say.
    if (ValorMonetario(p.value(QStringLiteral("PROMOCAO_PRO"))) <= Currency())
        return false;
    const QDate hoje = velk::Hoje();
    const QVariant ini = p.value(QStringLiteral("DATA_PRO_INI"));
    const QVariant fim = p.value(QStringLiteral("DATA_PRO_FIM"));
    // Both ends are inclusive and a null end is open: a promotion from the 1st to the 10th still
    // counts on the 10th, not on the 11th.
    return (ini.isNull() || ini.toDate() <= hoje) && (fim.isNull() || hoje <= fim.toDate());
}

} // namespace

TFrmConsProdCodBarra::TFrmConsProdCodBarra(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    ui.StatusBar1->showMessage(QStringLiteral("Pressione ESC para sair"));
    ui.StatusBar1->setSizeGripEnabled(false);
    // The filter sees the keys before the edit and the dialog do, which eventFilter relies on.
    ui.EdtCodBarra->installEventFilter(this);
    if (DM)
        DM->ScaleForm(this, false);
}

TFrmConsProdCodBarra::~TFrmConsProdCodBarra() = default;

void TFrmConsProdCodBarra::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFrmConsProdCodBarra::FormShow() {
    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        QSqlQuery q = ExecutaSql(db,
                                 QStringLiteral("SELECT TAMANHO_CODIGO_BALANCA FROM PARAMETROS "
                                                "WHERE COD_EMP = :COD_EMP"),
                                 {{"COD_EMP", CodEmpresa}});
        // Without a parameter row the length read earlier stays in force.
        if (q.next())
            TamanhoCodigo = q.value(0).toInt();
        q.finish();
        t.Commit();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Tamanho do código da balança: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao buscar o tamanho do código da balança"));
    }
    // Only the screen is emptied; the static result lasts until the next BuscaCodigo.
    ui.EdtNome->clear();
    ui.EdtValor->clear();
    ui.LabelPromocao->clear();
    ui.EdtCodBarra->clear();
    ui.LUnid->clear();
    ui.EdtCodBarra->setFocus();
}

bool TFrmConsProdCodBarra::eventFilter(QObject* o, QEvent* e) {
    if (o == ui.EdtCodBarra && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (consulta::EhEnter(k)) {
            if (!ui.EdtCodBarra->text().trimmed().isEmpty())
                BuscaCodigo();
            // Consumed even when the field is blank, or the dialog would take Enter as a press of
            // its default button.
            return true;
        }
        if (consulta::TeclaRecusadaNumerica(k, true))
            return true;
    }
    return QDialog::eventFilter(o, e);
}

void TFrmConsProdCodBarra::Foca() {
    ui.EdtCodBarra->setFocus();
    // With the text selected, the next reading replaces it instead of being appended.
    ui.EdtCodBarra->selectAll();
}

void TFrmConsProdCodBarra::BuscaCodigo() {
    QString texto = ui.EdtCodBarra->text().trimmed();
    if (ColocaZeros)
        texto = velk::ZerosEsquerda(texto, NumZeros);
    ui.EdtCodBarra->setText(texto);
    // Reset before the lookup, so a code that fails does not leave the previous product's price
    // behind.
    QuantidadeEmbalagem = Currency::DeInteiro(1);
    Preco = {};
    Unidade.clear();
    QString codigo = texto;
    // A scale label has 13 digits and starts with 2. With TamanhoCodigo 5, "2001230012345" gives
    // "00123", and the conversion to a number drops the zeros: the search is for "123".
    if (texto.size() == 13 && texto.startsWith(u'2'))
        codigo = QString::number(texto.mid(1, TamanhoCodigo).toLongLong());

    // Start from a clean verdict, as the flags may still hold that of an earlier product.
    DadosFiscaisCompletos = true;
    CamposFiscaisFaltantes.clear();
    ProdutoAtivo = true;
    if (VerificaDadosFiscaisProduto(codigo)) {
        AtualizaProdutoVELK(codigo, true);
    } else if (!ImportaProdutoVELK(codigo)) {
        // Known neither here nor in the back office (or a package barcode,
        // which is no product's own): that is "not registered", said by the
        // lookup below, not an incomplete registration.
        DadosFiscaisCompletos = true;
        ProdutoAtivo = true;
        CamposFiscaisFaltantes.clear();
    }
    if (!DadosFiscaisCompletos || !ProdutoAtivo) {
        TFrmProdutoNaoCadastrado aviso(this);
        velk::ExecModal(aviso);
        return;
    }

    try {
        QSqlDatabase db = DM->IBDatabase.Banco();
        TTransacao t(db);
        // The product's own barcode wins; the packages are searched only when it matches nothing,
        // and then bring their quantity along.
        QSqlRecord p = Primeiro(db, SqlBarras, codigo);
        if (p.isEmpty()) {
            p = Primeiro(db, SqlEmbalagem, codigo);
            if (!p.isEmpty())
                QuantidadeEmbalagem = ValorMonetario(p.value(QStringLiteral("QUANT")));
        }
        t.Commit();
        if (!p.isEmpty()) {
            Unidade = p.value(QStringLiteral("DESCRICAO")).toString().trimmed();
            const bool promocao = PromocaoValida(p);
            const Currency unitario = ValorMonetario(
                p.value(promocao ? QStringLiteral("PROMOCAO_PRO") : QStringLiteral("VALOR_PRO")));
            // The price shown is that of the whole package: a unit price of 2,50 and a package of
            // 12 give 30,00, halves rounded up.
            Preco = unitario.Multiplica(QuantidadeEmbalagem, velk::Arredondamento::MeioAcima);
            ui.LabelPromocao->setText(promocao ? QStringLiteral("Promoção") : QString());
            ui.EdtNome->setText(p.value(QStringLiteral("NOME_PRO")).toString());
            ui.LUnid->setText(Unidade);
            ui.EdtValor->setText(QStringLiteral("R$ ") + Preco.ParaTextoBr(2));
        } else {
            ui.EdtNome->clear();
            ui.EdtValor->clear();
            ui.LUnid->clear();
            ui.LabelPromocao->clear();
            ShowMessage(QStringLiteral("Produto não Cadastrado"));
        }
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Erro ao buscar o produto: ") + QString::fromUtf8(e.what()));
        ShowMessage(QStringLiteral("Erro ao buscar o produto"));
    }
    // Reached after a hit, a miss and a database error alike, so the next code can be read at
    // once.
    Foca();
}
