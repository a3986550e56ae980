CREATE TABLE IF NOT EXISTS public.ex_contrato
(
  idoficina smallint NOT NULL,
  idruta smallint,
  consecutivo integer NOT NULL DEFAULT 0,
  contrato integer NOT NULL,
  nucleo character varying(5),
  nombre character varying(35) NOT NULL,
  direccion character varying(30) NOT NULL,
  npersonas smallint NOT NULL,
  servacu character varying(1) NOT NULL,
  servalc character varying(1) NOT NULL,
  tipofacturado character varying(1) NOT NULL DEFAULT 0,
  cerrado boolean DEFAULT false,
  servacu1 character varying(1),
  servalc1 character varying(1),
  CONSTRAINT ex_contrato_pkey PRIMARY KEY (idoficina, contrato)
);
ALTER TABLE public.ex_contrato OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS public.ex_metro
(
  idoficina smallint NOT NULL,
  idmetro integer NOT NULL,
  idmesanoini smallint NOT NULL,
  contrato integer NOT NULL,
  idtipometro smallint NOT NULL,
  numeroserie character varying(15),
  fechainst date,
  idmesanofin smallint NOT NULL DEFAULT 0,
  lecturaactual integer,
  lecturaanterior integer,
  consumo numeric NOT NULL DEFAULT 0,
  npersonasanterior smallint NOT NULL DEFAULT 0,
  importe numeric NOT NULL DEFAULT 0,
  roto boolean DEFAULT false,
  mesesroto smallint NOT NULL DEFAULT 0,
  causa character varying(30),
  CONSTRAINT ex_metro_pkey PRIMARY KEY (idoficina, contrato, idmetro)
);
ALTER TABLE public.ex_metro OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS public.ex_tipometro
(
  idtipometro smallint NOT NULL,
  modelo character varying(20),
  diametro smallint NOT NULL DEFAULT 0,
  digitosenteros smallint NOT NULL DEFAULT 0,
  mesesvidautil smallint NOT NULL DEFAULT 0,
  CONSTRAINT ex_tipometro_pkey PRIMARY KEY (idtipometro)
);
ALTER TABLE public.ex_tipometro OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS metro_lectura
(
  contrato character varying,
  roto character varying,
  nombre character varying(35),
  direccion character varying(30),
  consumo character varying,
  sector character varying,
  DH2 character varying,
  barra character varying,
  lecturaactual character varying,
  lecturaanterior character varying,
  npersonas character varying
)
WITH (
  OIDS=FALSE
);
ALTER TABLE metro_lectura OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS usuario_bitacora
(
  id serial NOT NULL,
  fecha timestamp without time zone NOT NULL,
  usuario character varying(20) NOT NULL,
  pc character varying(20),
  accion character varying(20) NOT NULL,
  tabla character varying(20),
  contrato integer,
  detalles character varying(250)
)
WITH (
  OIDS=FALSE
);
ALTER TABLE usuario_bitacora OWNER TO "Tarvo";
DROP ROLE IF EXISTS "Administrador";
CREATE ROLE "Administrador" LOGIN PASSWORD {{ClaveRol}} SUPERUSER INHERIT CREATEDB CREATEROLE REPLICATION;
ALTER TABLE contrato DROP COLUMN IF EXISTS servacu1, DROP COLUMN IF EXISTS servalc1, ADD COLUMN servacu1 character varying(1), ADD COLUMN servalc1 character varying(1);
update contrato set servacu1=servacu;
update contrato set servalc1=servalc;
update contrato set tipofacturado='1' from metro where ((contrato.contrato=metro.contrato) and (not cerrado) and (idmesanofin=0) and (not roto));
update contrato set tipofacturado='2' from metro where ((contrato.contrato=metro.contrato) and (not cerrado) and (idmesanofin=0) and (roto));
update contrato set tipofacturado='0' where servacu='N';
drop table if exists aaa;
drop table if exists bbb;
drop table if exists ttt;
select contrato into aaa from metro where idmesanofin=0;
select contrato into bbb from contrato where tipofacturado in ('1','2');
select contrato into ttt from bbb except (select * from  aaa);
update contrato set tipofacturado='0' from ttt where contrato.contrato=ttt.contrato;
drop table if exists aaa;
drop table if exists bbb;
drop table if exists ttt;
ALTER TABLE metro DROP COLUMN IF EXISTS causa, ADD COLUMN causa character varying(30);
ALTER TABLE ruta DROP COLUMN IF EXISTS paralizadoalc, ADD COLUMN paralizadoalc boolean DEFAULT false;
ALTER TABLE ruta_mes DROP COLUMN IF EXISTS contacures, DROP COLUMN IF EXISTS npersacures, ADD COLUMN contacures integer NOT NULL DEFAULT 0, ADD COLUMN npersacures integer NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS contrato_tmp
(
  idruta smallint,
  consecutivo integer NOT NULL DEFAULT 0,
  contrato integer NOT NULL,
  nucleo character varying(5),
  nombre character varying(35) NOT NULL,
  direccion character varying(30) NOT NULL,
  npersonas smallint NOT NULL,
  servacu character varying(1) NOT NULL,
  servalc character varying(1) NOT NULL,
  tipofacturado character varying(1) NOT NULL DEFAULT 0,
  cerrado boolean DEFAULT false,
  servacu1 character varying(1),
  servalc1 character varying(1)
);
DROP TABLE IF EXISTS tipo_usuario_opciones;
CREATE TABLE tipo_usuario_opciones
(
  idtipo character varying(1) NOT NULL,
  idopcion smallint NOT NULL,
  nivel1 smallint,
  nivel2 smallint,
  boton smallint,
  si boolean
);
ALTER TABLE public.tipo_usuario_opciones OWNER TO "Tarvo";
INSERT INTO tipo_usuario_opciones VALUES ('1', 1, 0, 0, 0, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 2, 0, 1, 1, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 3, 0, 2, 2, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 4, 0, 3, 3, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 5, 0, 4, 4, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 1, 0, 0, 0, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 2, 0, 1, 1, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 3, 0, 2, 2, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 4, 0, 3, 3, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 5, 0, 4, 4, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 6, 0, 5, 5, false);
INSERT INTO tipo_usuario_opciones VALUES ('2', 7, 1, 0, 7, false);
INSERT INTO tipo_usuario_opciones VALUES ('1', 6, 0, 5, 5, false);
INSERT INTO tipo_usuario_opciones VALUES ('2', 16, 2, 1, 18, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 17, 2, 2, 19, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 18, 2, 3, 20, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 19, 2, 4, 21, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 20, 2, 5, 22, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 21, 2, 6, 23, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 22, 2, 7, 24, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 15, 2, 0, 17, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 8, 1, 1, 8, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 9, 1, 2, 9, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 10, 1, 3, 10, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 11, 1, 4, 11, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 12, 1, 5, 12, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 13, 1, 6, 13, true);
INSERT INTO tipo_usuario_opciones VALUES ('2', 14, 1, 8, 15, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 16, 2, 1, 18, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 17, 2, 2, 19, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 18, 2, 3, 20, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 19, 2, 4, 21, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 20, 2, 5, 22, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 21, 2, 6, 23, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 22, 2, 7, 24, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 15, 2, 0, 17, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 7, 1, 0, 7, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 8, 1, 1, 8, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 9, 1, 2, 9, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 10, 1, 3, 10, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 11, 1, 4, 11, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 12, 1, 5, 12, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 13, 1, 6, 13, true);
INSERT INTO tipo_usuario_opciones VALUES ('1', 14, 1, 8, 15, true);
ALTER TABLE ONLY tipo_usuario_opciones
  ADD CONSTRAINT tipo_usuario_opciones_idx PRIMARY KEY (idtipo, idopcion);
ALTER TABLE public.contrato_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_acu_met_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  consumo numeric,
  importe numeric
);
ALTER TABLE public.e_acu_met_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_acu_met_par_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  consumo numeric,
  importe numeric
);
ALTER TABLE public.e_acu_met_par_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_acu_met_roto_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  consumo numeric,
  importe numeric
);
ALTER TABLE public.e_acu_met_roto_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_acu_nomet_par_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  importe numeric
);
ALTER TABLE public.e_acu_nomet_par_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_acu_nomet_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  importe numeric
);
ALTER TABLE public.e_acu_nomet_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_alc_par_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  importe numeric
);
ALTER TABLE public.e_alc_par_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_alc_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contratos integer,
  npersonas integer,
  importe numeric
);
ALTER TABLE public.e_alc_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS e_ventas_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  contacu integer,
  npersacu integer,
  importeacu numeric,
  contalc integer,
  npersalc integer,
  importealc numeric
);
ALTER TABLE public.e_ventas_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS ruta_mes_tmp
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  cont integer NOT NULL DEFAULT 0,
  npers integer NOT NULL DEFAULT 0,
  contacu_nomet integer NOT NULL DEFAULT 0,
  npersacu_nomet integer NOT NULL DEFAULT 0,
  importeacu_nomet numeric NOT NULL DEFAULT 0,
  contacu_nomet_par integer NOT NULL DEFAULT 0,
  npersacu_nomet_par integer NOT NULL DEFAULT 0,
  importeacu_nomet_par numeric NOT NULL DEFAULT 0,
  contacu_met integer NOT NULL DEFAULT 0,
  npersacu_met integer NOT NULL DEFAULT 0,
  consumoacu_met numeric NOT NULL DEFAULT 0,
  importeacu_met numeric NOT NULL DEFAULT 0,
  contacu_met_par integer NOT NULL DEFAULT 0,
  npersacu_met_par integer NOT NULL DEFAULT 0,
  consumoacu_met_par numeric NOT NULL DEFAULT 0,
  importeacu_met_par numeric NOT NULL DEFAULT 0,
  contacu_met_roto integer NOT NULL DEFAULT 0,
  npersacu_met_roto integer NOT NULL DEFAULT 0,
  consumoacu_met_roto numeric NOT NULL DEFAULT 0,
  importeacu_met_roto numeric NOT NULL DEFAULT 0,
  contalc integer NOT NULL DEFAULT 0,
  npersalc integer NOT NULL DEFAULT 0,
  importealc numeric NOT NULL DEFAULT 0,
  contalc_par integer NOT NULL DEFAULT 0,
  npersalc_par integer NOT NULL DEFAULT 0,
  importealc_par numeric NOT NULL DEFAULT 0
);
ALTER TABLE public.ruta_mes_tmp OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS tmp_contrato
(
  idruta smallint,
  consecutivo integer NOT NULL DEFAULT 0,
  contrato integer NOT NULL,
  nucleo character varying(5),
  nombre character varying(35) NOT NULL,
  direccion character varying(30) NOT NULL,
  npersonas smallint NOT NULL,
  servacu character varying(1) NOT NULL,
  servalc character varying(1) NOT NULL,
  tipofacturado character varying(1) NOT NULL DEFAULT 0,
  cerrado boolean DEFAULT false,
  servacu1 character varying(1),
  servalc1 character varying(1)
);
ALTER TABLE public.tmp_contrato OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS bitacora
(
  id serial NOT NULL,
  fecha timestamp without time zone NOT NULL,
  usuario character varying(20) NOT NULL,
  pc character varying(20),
  accion character varying(20) NOT NULL,
  tabla character varying(20),
  contrato integer,
  detalles character varying(250)
)
WITH (
  OIDS=FALSE
);
ALTER TABLE bitacora OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS consumo_estado
(
  idruta smallint NOT NULL,
  consumo integer DEFAULT 0,
  noconsumo integer DEFAULT 0,
  unalectura integer DEFAULT 0,
  total integer DEFAULT 0,
  rotos integer DEFAULT 0
)
WITH (
  OIDS=FALSE
);
ALTER TABLE consumo_estado OWNER TO "Tarvo";
ALTER TABLE consumo_estado ALTER COLUMN idruta SET STATISTICS 0;
DROP INDEX IF EXISTS consumo_estado_idx;
CREATE INDEX consumo_estado_idx ON consumo_estado USING btree (idruta);
CREATE TABLE IF NOT EXISTS contra
(
  contrato integer,
  servacu character varying(1) NOT NULL,
  servalc character varying(1) NOT NULL,
  tipofacturado character varying(1) NOT NULL DEFAULT 0,
  cerrado boolean DEFAULT false,
  idmetro integer,
  importe numeric,
  paralizada boolean
)
WITH (
  OIDS=FALSE
);
ALTER TABLE contra OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS metro_doble
(
  idmetro integer NOT NULL,
  idmesanoini smallint NOT NULL,
  contrato integer NOT NULL,
  idtipometro smallint NOT NULL,
  numeroserie character varying(15),
  fechainst date,
  idmesanofin smallint NOT NULL DEFAULT 0,
  lecturaactual integer,
  lecturaanterior integer,
  consumo numeric NOT NULL DEFAULT 0,
  npersonasanterior smallint NOT NULL DEFAULT 0,
  importe numeric NOT NULL DEFAULT 0,
  roto boolean DEFAULT false,
  mesesroto smallint NOT NULL DEFAULT 0
)
WITH (
  OIDS=FALSE
);
ALTER TABLE metro_doble OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS metro_causas
(
  id serial NOT NULL,
  causa character varying(30)
)
WITH (
  OIDS=FALSE
);
ALTER TABLE metro_causas OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS ruta_mes_facturado
(
  idruta smallint NOT NULL,
  idmesano smallint NOT NULL,
  cont integer NOT NULL DEFAULT 0,
  npers integer NOT NULL DEFAULT 0,
  contacu_nomet integer NOT NULL DEFAULT 0,
  npersacu_nomet integer NOT NULL DEFAULT 0,
  importeacu_nomet numeric NOT NULL DEFAULT 0,
  contacu_nomet_par integer NOT NULL DEFAULT 0,
  npersacu_nomet_par integer NOT NULL DEFAULT 0,
  importeacu_nomet_par numeric NOT NULL DEFAULT 0,
  contacu_met integer NOT NULL DEFAULT 0,
  npersacu_met integer NOT NULL DEFAULT 0,
  consumoacu_met numeric NOT NULL DEFAULT 0,
  importeacu_met numeric NOT NULL DEFAULT 0,
  contacu_met_par integer NOT NULL DEFAULT 0,
  npersacu_met_par integer NOT NULL DEFAULT 0,
  consumoacu_met_par numeric NOT NULL DEFAULT 0,
  importeacu_met_par numeric NOT NULL DEFAULT 0,
  contacu_met_roto integer NOT NULL DEFAULT 0,
  npersacu_met_roto integer NOT NULL DEFAULT 0,
  consumoacu_met_roto numeric NOT NULL DEFAULT 0,
  importeacu_met_roto numeric NOT NULL DEFAULT 0,
  contalc integer NOT NULL DEFAULT 0,
  npersalc integer NOT NULL DEFAULT 0,
  importealc numeric NOT NULL DEFAULT 0,
  contalc_par integer NOT NULL DEFAULT 0,
  npersalc_par integer NOT NULL DEFAULT 0,
  importealc_par numeric NOT NULL DEFAULT 0
)
WITH (
  OIDS=FALSE
);
ALTER TABLE ruta_mes_facturado OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS useractual
(
  id serial NOT NULL,
  useractual character varying(20),
  clave character varying(50)
)
WITH (
  OIDS=FALSE
);
ALTER TABLE useractual OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS suma_consumo
(
  contrato integer,
  idmetro integer,
  consumo real
)
WITH (
  OIDS=FALSE
);
ALTER TABLE suma_consumo OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS pago_recibo
(
  idruta integer,
  total_recibos numeric,
  total_importe numeric,
  recibos_pagados numeric,
  importe_pagado numeric,
  recibos_pendientes numeric,
  importe_pendiente numeric
)
WITH (
  OIDS=FALSE
);
ALTER TABLE pago_recibo OWNER TO "Tarvo";
DROP INDEX IF EXISTS pago_recibo_idx;
CREATE INDEX pago_recibo_idx ON pago_recibo USING btree (idruta);
