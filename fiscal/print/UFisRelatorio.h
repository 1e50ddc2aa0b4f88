#pragma once
// Our report engine. A template is JSON: a page (width, height or 0 for a roll
// as long as its content, margins), a default font, and bands stacked from
// top to bottom; a band holds named objects (texts, pictures, lines), each
// with a visible flag; a data band repeats for each row of its table. Texts
// name fields as [Tabela.Campo] (":moeda", ":data", ":datahora", ":inteiro"
// choose the format) and variables as [Nome]. Preparing lays the bands out in
// millimetres; the prepared pages are then drawn on a PDF or a printer.
#include "UFisTabelaMemoria.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

class QIODevice;
class QPaintDevice;
class QPagedPaintDevice;

namespace velk {

// One band or object of the template as the before-print handler sees it.
struct TObjetoRelatorio {
    QString Nome;
    QString Tipo; // "banda", "texto", "imagem", "linha"
    bool Visivel = true;
    QImage Imagem; // a picture the handler paints
    QJsonObject Definicao;
};

// What a prepared page holds, in millimetres from the page's corner.
struct TItemPagina {
    enum Tipo { Texto, Html, Imagem, Linha } tipo = Texto;
    QRectF retangulo;
    QString texto;
    QFont fonte;
    int alinhamento = 0;
    QImage imagem;
};

struct TPaginaPreparada {
    QSizeF tamanho; // mm
    QList<TItemPagina> itens;
};

struct TMetadadosPdf {
    QString Autor, Criador, Produtor, Titulo, Assunto, PalavrasChave;
};

class TFisRelatorio {
public:
    TFisRelatorio();

    // Raise EFisException with the reason when the text is no template of ours.
    void LoadFromFile(const QString& arquivo);
    void LoadFromText(const QByteArray& texto);
    QString FileName;

    // The tables the template may read, by name (case ignored).
    void LimpaDataSets() { FTabelas.clear(); }
    void AdicionaDataSet(TFisTabelaMemoria* tabela) { FTabelas.append(tabela); }
    const QList<TFisTabelaMemoria*>& DataSets() const { return FTabelas; }
    QMap<QString, QString> Variaveis;

    // Every band and object of the template, by name.
    TObjetoRelatorio* FindObject(const QString& nome);
    QList<TObjetoRelatorio*> Objetos();

    // Margins of the template's page (mm).
    double MargemEsquerda = 0, MargemSuperior = 0, MargemDireita = 0, MargemInferior = 0;

    // Called for every band and object before it is laid out.
    std::function<void(TObjetoRelatorio&)> OnBeforePrint;

    // Lays out the bands; false when nothing could be prepared (no template).
    bool PrepareReport(bool ClearLastReport = true);
    const QList<TPaginaPreparada>& Paginas() const { return FPaginas; }

    // Draws the prepared pages. Raise EFisException on failure.
    void ExportaPDF(QIODevice& destino, const TMetadadosPdf& metadados) const;
    void Desenha(QPagedPaintDevice& dispositivo, bool primeiraPaginaIniciada = false) const;

private:
    struct Banda;
    void Reconstroi();
    QString Avalia(const QString& texto) const;
    QVariant ValorCampo(const QString& tabela, const QString& campo) const;
    bool CondicaoVisivel(const QJsonObject& def) const;
    bool Condicao(QString condicao) const;
    TFisTabelaMemoria* Tabela(const QString& nome) const;

    QJsonObject FModelo;
    QList<TObjetoRelatorio> FObjetos;
    QList<TFisTabelaMemoria*> FTabelas;
    QMap<QString, int> FLinhaAtual; // table name (upper case) -> row being printed
    QList<TPaginaPreparada> FPaginas;
    bool FCarregado = false;
};

} // namespace velk
