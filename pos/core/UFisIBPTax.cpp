/*
 * Loads a tax-estimate table from a file, a device, a line list or a download, and turns it into
 * records. Each source first fills FArquivo through CarregaTexto, and Importar then rebuilds the
 * header data and FItens from those lines, so a new import replaces the earlier one. A bad line is
 * handed to OnErroImportacao and skipped, while a source that gives no lines at all throws. Lines
 * are split by SeparaCampos and rates read by LeAliquota, both usable without an instance.
 */
#include "UFisIBPTax.h"

#include "Func.h"
#include "UCaminhos.h"
#include "UCp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringDecoder>
#include <cmath>

namespace {

constexpr int CamposRegistro = 13;

QStringList Linhas(const QString& texto) {
    // A line ends at CR, LF or CR LF; a final line break adds no empty line.
    QStringList linhas;
    QString atual;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == u'\r' || c == u'\n') {
            // A blank line inside the text is kept as an empty entry, so list positions follow the
            // file's lines and Importar can see where the table stops.
            linhas << atual;
            atual.clear();
            if (c == u'\r' && i + 1 < n && texto[i + 1] == u'\n')
                ++i;
        } else {
            atual += c;
        }
    }
    if (!atual.isEmpty())
        linhas << atual;
    return linhas;
}

// Covers space, tab and the other control characters, but not the null character.
bool Branco(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Text that is not such a date gives an invalid QDate without an error, so a bad validity date
// does not stop the import.
QDate LeData(const QString& campo) {
    return QDate::fromString(campo.trimmed(), QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TFisIBPTaxRegistro& TFisIBPTaxRegistros::New() {
    // Each record has its own heap allocation, so the returned reference stays valid while the
    // list grows, until Clear destroys the records.
    m_itens.push_back(std::make_unique<TFisIBPTaxRegistro>());
    return *m_itens.back();
}

// Walks the line once with a single index. A field that opens with a quote may hold separators:
// a;"b;c";d gives a, b;c and d. In a field that does not open with one, quotes are ordinary
// characters. An empty line gives no fields.
QStringList TFisIBPTax::SeparaCampos(const QString& linha) {
    QStringList campos;
    const qsizetype n = linha.size();
    qsizetype i = 0;
    while (i < n) {
        QString campo;
        if (linha[i] == u'"') {
            ++i;
            while (i < n) {
                if (linha[i] == u'"') {
                    // Two quotes in a row inside a quoted field stand for one and do not close it:
                    // "a ""b"" c" reads as a "b" c.
                    if (i + 1 < n && linha[i + 1] == u'"') {
                        campo += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                campo += linha[i++];
            }
            campos << campo;
            while (i < n && Branco(linha[i]))
                ++i;
        } else {
            while (i < n && linha[i] != u';')
                campo += linha[i++];
            campos << campo;
        }
        if (i < n && linha[i] == u';') {
            ++i;
            // A separator that ends the line still announces a field, so "a;" gives two, the
            // second empty; without this the column count would fall one short.
            if (i == n) {
                campos << QString();
                break;
            }
            while (i < n && Branco(linha[i]))
                ++i;
        }
        // Anything else after a quoted field starts the next field.
    }
    return campos;
}

std::optional<double> TFisIBPTax::LeAliquota(const QString& campo) {
    QString texto = campo.trimmed();
    // Only the last separator is the decimal one: "1.234,56" becomes 1234.56, and "13,45" becomes
    // 13.45.
    const qsizetype ultimo = std::max(texto.lastIndexOf(u'.'), texto.lastIndexOf(u','));
    if (ultimo >= 0) {
        QString limpo;
        for (qsizetype i = 0; i < texto.size(); ++i) {
            const QChar c = texto[i];
            if (c == u'.' || c == u',') {
                if (i == ultimo)
                    limpo += u'.';
            } else {
                limpo += c;
            }
        }
        texto = limpo;
    }
    bool ok = false;
    const double v = texto.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return std::nullopt;
    return v;
}

QString TFisIBPTax::DecodificaTexto(const QByteArray& bytes) {
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder d(*bom, QStringDecoder::Flag::Stateless);
        QString texto = d(bytes);
        // A mark left in the text would become part of the first field of the first line.
        if (texto.startsWith(QChar(0xFEFF)))
            texto.remove(0, 1);
        return texto;
    }
    // UTF-8 has to be tried first because it can fail: accented CP1252 text is rarely valid UTF-8,
    // while CP1252 bytes carry no such sign of being wrong.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8(bytes);
    if (!utf8.hasError())
        return texto;
    return velk::DeCp1252(bytes);
}

void TFisIBPTax::CarregaTexto(const QString& texto) {
    FArquivo = Linhas(texto);
}

bool TFisIBPTax::AbrirTabela(const QString& AFileName) {
    if (!AFileName.trimmed().isEmpty()) {
        const QString caminho = velk::MapeiaCaminho(AFileName);
        QFile f(caminho);
        if (!QFileInfo(caminho).isFile() || !f.open(QIODevice::ReadOnly))
            throw EFisIBPTax(QStringLiteral("Arquivo informado \"%1\" não encontrando!")
                                 .arg(AFileName)
                                 .toStdString());
        CarregaTexto(DecodificaTexto(f.readAll()));
        // Importar throws when the file held no lines. A file with only its header passes, and the
        // method returns false.
        Importar();
    } else if (FArquivo.isEmpty()) {
        if (URLDownload.trimmed().isEmpty())
            throw EFisIBPTax("URL para download da tabela IBPT não foi informada!");
        DownloadTabela();
    }
    return FItens.Count() > 0;
}

bool TFisIBPTax::AbrirTabela(QIODevice& AConteudoArquivo) {
    FArquivo.clear();
    CarregaTexto(DecodificaTexto(AConteudoArquivo.readAll()));
    return Importar() > 0;
}

bool TFisIBPTax::AbrirTabela(const QStringList* AConteudoArquivo) {
    if (!AConteudoArquivo)
        throw EFilerError("TStringList não pode ser vazio!");
    CarregaTexto(AConteudoArquivo->join(u'\n'));
    return Importar() > 0;
}

// True means that the text was fetched and imported, not that it held records; AbrirTabela judges
// that by the count. An empty answer makes Importar throw.
bool TFisIBPTax::DownloadTabela() {
    if (URLDownload.trimmed().isEmpty())
        throw EFisIBPTax("URL do arquivo .csv não foi informado em \"URLDownload!\"");
    CarregaTexto(HttpGetTexto(URLDownload.trimmed()));
    Importar();
    return true;
}

int TFisIBPTax::Importar() {
    if (FArquivo.isEmpty())
        throw EFisIBPTax("Arquivo de itens não foi baixado!");

    // Cleared only after the check above, so a call without lines throws and leaves the previous
    // table's data in place.
    FVersaoArquivo.clear();
    FFonte.clear();
    FChaveArquivo.clear();
    FVigenciaInicio = QDate();
    FVigenciaFim = QDate();
    FItens.Clear();

    // The validity, key, version and source come from the first record; a file
    // of only its header has none.
    if (FArquivo.size() > 1) {
        const QStringList primeiro = SeparaCampos(FArquivo[1].trimmed());
        if (primeiro.size() == CamposRegistro) {
            FVigenciaInicio = LeData(primeiro[8]);
            FVigenciaFim = LeData(primeiro[9]);
            FChaveArquivo = primeiro[10];
            FVersaoArquivo = primeiro[11];
            FFonte = primeiro[12];
        }
    }

    const auto rejeita = [this](const QString& linha, const QString& erro) {
        if (OnErroImportacao)
            OnErroImportacao(linha, erro);
    };

    // Starts at 1 because entry 0 is the header line.
    for (int i = 1; i < FArquivo.size(); ++i) {
        const QString& linha = FArquivo[i];
        QStringList campos = SeparaCampos(linha.trimmed());
        if (campos.size() != CamposRegistro) {
            // An unescaped "Ex" inside a quoted description closes the field early: "abc "Ex" def"
            // splits in two and the line gains a column. The first such mark loses its quotes and
            // the line is split again; a line still without 13 fields is rejected below.
            QString corrigida = linha;
            const qsizetype ex = corrigida.indexOf(QStringLiteral("\"Ex\""));
            if (ex >= 0)
                corrigida.replace(ex, 4, QStringLiteral("Ex"));
            campos = SeparaCampos(corrigida);
        }
        if (campos.isEmpty()) {
            // A blank line ends the table; say so when records were left behind.
            for (int j = i + 1; j < FArquivo.size(); ++j)
                if (!FArquivo[j].trimmed().isEmpty()) {
                    rejeita(
                        linha,
                        QStringLiteral("Linha %1: Registro inválido, registro em branco!").arg(i));
                    break;
                }
            break;
        }
        // A truncated download or a stray line may hold fewer fields than
        // the type's position; it is reported with the column count.
        if (campos.size() > 2 && campos[2].trimmed().isEmpty()) {
            rejeita(linha,
                    QStringLiteral("Linha %1: Registro inválido, registro em branco!").arg(i));
            continue;
        }
        if (campos.size() != CamposRegistro) {
            rejeita(linha,
                    QStringLiteral("Linha %1: Registro inválido, quantidade de colunas \"%2\" "
                                   "diferente do esperado \"%3\"!")
                        .arg(i)
                        .arg(campos.size())
                        .arg(CamposRegistro));
            continue;
        }
        // A line whose type is not a number is rejected whole: no half-filled
        // record is left in the list.
        bool ok = false;
        const QString tipo = campos[2].trimmed();
        const int tabela = tipo.toInt(&ok);
        if (!ok) {
            rejeita(linha, QStringLiteral("Linha %1: '%2' não é um valor inteiro válido")
                               .arg(i + 1)
                               .arg(tipo));
            continue;
        }
        // Fields 4 to 7 are read into a local array before a record is created, so a bad rate
        // leaves nothing in the list. The first bad one ends the loop, giving one report per line.
        double aliquotas[4] = {};
        bool aliquotasLidas = true;
        for (int k = 0; k < 4 && aliquotasLidas; ++k) {
            const std::optional<double> lida = LeAliquota(campos[4 + k]);
            if (!lida) {
                rejeita(linha, QStringLiteral("Linha %1: '%2' não é um valor de ponto flutuante "
                                              "válido")
                                   .arg(i + 1)
                                   .arg(campos[4 + k].trimmed()));
                aliquotasLidas = false;
            } else {
                aliquotas[k] = *lida;
            }
        }
        if (!aliquotasLidas)
            continue;
        TFisIBPTaxRegistro& r = FItens.New();
        r.NCM = campos[0].trimmed();
        r.Excecao = campos[1].trimmed();
        r.Tabela = static_cast<TFisIBPTaxTabela>(tabela);
        r.Descricao = campos[3].trimmed();
        // The file's order is national federal, imported federal, state, municipal, which differs
        // from the order of the members in the class.
        r.FederalNacional = aliquotas[0];
        r.FederalImportado = aliquotas[1];
        r.Estadual = aliquotas[2];
        r.Municipal = aliquotas[3];
    }
    return FItens.Count();
}
