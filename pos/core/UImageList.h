#pragma once
// A list of pictures drawn at one size, owned by a window or the data module
// (the restaurant tables' pictures, the menu icons). The window scaling reads
// and writes its Width and Height by name.
#include <QImage>
#include <QList>
#include <QObject>

class TImageList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TImageList(QObject* parent = nullptr, int largura = 16, int altura = 16);

    int Width() const { return FWidth; }
    void SetWidth(int largura) { FWidth = largura; }
    int Height() const { return FHeight; }
    void SetHeight(int altura) { FHeight = altura; }

    // Adds a picture and returns its index.
    int Add(const QImage& imagem);
    int Count() const { return static_cast<int>(FImagens.size()); }
    // Picture `indice` at the list's current size; a null picture when there is none.
    QImage Imagem(int indice) const;

private:
    QList<QImage> FImagens;
    int FWidth;
    int FHeight;
};
