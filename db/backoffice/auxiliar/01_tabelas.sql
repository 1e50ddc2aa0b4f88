-- Auxiliary database of the back office (AUXILIAR.FDB beside VELK.FDB): the
-- company row the point of sale makes sure of.
CREATE TABLE EMPRESA (
  CNPJ VARCHAR(18),
  RAZAO_SOCIAL VARCHAR(60),
  NOME_FANTASIA VARCHAR(60)
);
