CREATE TABLE IF NOT EXISTS public.contrato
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
  CONSTRAINT contrato_pkey PRIMARY KEY (idoficina, contrato)
);
ALTER TABLE public.contrato OWNER TO "Tarvo";
ALTER TABLE public.contrato DROP CONSTRAINT IF EXISTS contrato_pkey, ADD CONSTRAINT contrato_pkey PRIMARY KEY (idoficina, contrato);
CREATE TABLE IF NOT EXISTS public.metro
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
  CONSTRAINT metro_pkey PRIMARY KEY (idoficina, contrato, idmetro)
);
ALTER TABLE public.metro DROP CONSTRAINT IF EXISTS metro_pkey, ADD CONSTRAINT metro_pkey PRIMARY KEY (idoficina, contrato, idmetro);
ALTER TABLE public.metro OWNER TO "Tarvo";
CREATE TABLE IF NOT EXISTS public.tipometro
(
  idtipometro smallint NOT NULL,
  modelo character varying(20),
  diametro smallint NOT NULL DEFAULT 0,
  digitosenteros smallint NOT NULL DEFAULT 0,
  mesesvidautil smallint NOT NULL DEFAULT 0,
  CONSTRAINT tipometro_pkey PRIMARY KEY (idtipometro)
);
ALTER TABLE public.tipometro OWNER TO "Tarvo";
