// wdl-fit: fits the win/draw/loss model of UCI_ShowWDL to games the engine played.
//
//   wdl-fit [--holdout K] games.pgn ...
//
// Reads PGN as tools/play-match writes it: every engine move carries the mover's score as
// its comment ("{+0.34/11 0.167s}", mates as "+M5/20"; opening moves say "book").  Each
// scored move gives one sample: the score, the material on the board before the move
// (pawn 1, knight and bishop 3, rook 5, queen 9) and the game's result from the mover's side.
// Mate scores are left out (the engine reports them as sure results), and so are games that
// did not end on the board (a time forfeit, an illegal move, a crash).
//
// Every K-th game (default 5) is held out; the model is fitted on the others by maximum
// likelihood and then judged on the held-out games by its log-loss (the mean of -ln of the
// probability it gave the actual result), against the same model fitted without material
// (a and b constants).  Prints the constants for src/shell/wdl_model.cpp.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board/move_text.h"
#include "board/legal_moves.h"
#include "shell/main_position.h"
#include "shell/position_command.h"
#include "shell/wdl_model.h"

namespace {

using board::Move;
using board::Position;

struct Sample {
  double score;  // centipawns, mover's view
  int material;
  int outcome;  // 0 win, 1 draw, 2 loss for the mover
};

struct Game {
  std::map<std::string, std::string> tags;
  std::vector<std::string> tokens;  // move text: SAN words and {comments}, nothing else
};

// Splits a PGN file into games: the tag pairs, then the move text tokens with the move
// numbers and the result left out.
std::vector<Game> read_pgn(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "wdl-fit: cannot read %s\n", path);
    std::exit(2);
  }
  std::vector<Game> games;
  std::string line;
  bool in_moves = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      if (in_moves || games.empty()) games.emplace_back(), in_moves = false;
      const size_t space = line.find(' ');
      const size_t open = line.find('"'), close = line.rfind('"');
      if (space != std::string::npos && open != std::string::npos && close > open)
        games.back().tags[line.substr(1, space - 1)] = line.substr(open + 1, close - open - 1);
      continue;
    }
    if (games.empty() || line.empty()) continue;
    in_moves = true;
    std::vector<std::string>& tokens = games.back().tokens;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == ' ') {
        ++i;
      } else if (line[i] == '{') {
        // A comment may go on over the next lines.
        std::string comment;
        size_t close = line.find('}', i);
        while (close == std::string::npos) {
          comment += line.substr(i) + " ";
          if (!std::getline(in, line)) break;
          i = 0;
          close = line.find('}');
        }
        if (close == std::string::npos) break;
        comment += line.substr(i, close + 1 - i);
        tokens.push_back(comment);
        i = close + 1;
      } else {
        size_t end = line.find_first_of(" {", i);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(i, end - i);
        const bool number = std::isdigit(static_cast<unsigned char>(word[0])) &&
                            word.find('.') != std::string::npos;
        const bool result = word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
        if (!number && !result) tokens.push_back(word);
        i = end;
      }
    }
  }
  return games;
}

// The legal move that a SAN word names, or 0.
Move move_of_san(Position& p, std::string san) {
  while (!san.empty() && std::strchr("+#!?", san.back())) san.pop_back();
  const int back_rank = p.white_to_move ? 0 : 7;
  std::string coordinate;
  if (san == "O-O" || san == "0-0")
    coordinate = std::string("e") + char('1' + back_rank) + "g" + char('1' + back_rank);
  if (san == "O-O-O" || san == "0-0-0")
    coordinate = std::string("e") + char('1' + back_rank) + "c" + char('1' + back_rank);

  char piece = 'P', promotion = 0;
  if (coordinate.empty()) {
    if (std::strchr("NBRQK", san[0])) piece = san[0], san.erase(0, 1);
    const size_t equals = san.find('=');
    if (equals != std::string::npos)
      promotion = char(std::tolower(san[equals + 1])), san.erase(equals);
    san.erase(std::remove(san.begin(), san.end(), 'x'), san.end());
    if (san.size() < 2) return 0;
  }
  const std::string to = coordinate.empty() ? san.substr(san.size() - 2) : coordinate.substr(2, 2);
  const std::string from_hint =
      coordinate.empty() ? san.substr(0, san.size() - 2) : coordinate.substr(0, 2);

  Move found = 0;
  for (const board::Move m : board::legal_moves(p)) {
    char text[board::MOVE_TEXT_SIZE];
    const std::string t = board::move_to_text(p, m, text);
    const int kind = board::kind_of(p.board[board::move_from(m)]);
    const char letter = "?PNKBBRQ"[kind];
    if (t.substr(2, 2) != to || (coordinate.empty() && letter != piece)) continue;
    if (coordinate.empty() && (t.size() > 4 ? t[4] : 0) != promotion) continue;
    bool fits = true;
    for (char c : from_hint) fits &= (c >= 'a' && c <= 'h') ? t[0] == c : t[1] == c;
    if (!fits) continue;
    if (found) return 0;  // ambiguous
    found = m;
  }
  return found;
}

// The mover's score of an engine comment in centipawns; false for book moves and mates.
bool comment_score(const std::string& comment, double& score) {
  if (comment.size() < 3 || (comment[1] != '+' && comment[1] != '-') || comment[2] == 'M')
    return false;
  char* end;
  score = std::strtod(comment.c_str() + 1, &end) * 100;
  return *end == '/' || *end == ' ' || *end == '}';
}

// The samples of one game; nothing for a game that did not end on the board.
std::vector<Sample> game_samples(const Game& g, const char* path) {
  std::vector<Sample> samples;
  const auto tag = [&g](const char* name) {
    const auto it = g.tags.find(name);
    return it == g.tags.end() ? std::string() : it->second;
  };
  const std::string result = tag("Result");
  if (tag("Termination") != "normal" || (result != "1-0" && result != "0-1" && result != "1/2-1/2"))
    return samples;
  const int white_outcome = result == "1-0" ? 0 : result == "0-1" ? 2 : 1;

  Position& p = shell::main_position;
  const std::string fen = tag("FEN");
  shell::position_command(p, fen.empty() ? "startpos" : ("fen " + fen).c_str());
  Move pending = 0;  // the move made before its comment is read
  Sample before{};
  for (const std::string& token : g.tokens) {
    if (token[0] == '{') {
      double score;
      if (pending && comment_score(token, score))
        samples.push_back({score, before.material, before.outcome});
      pending = 0;
      continue;
    }
    const Move m = move_of_san(p, token);
    if (!m) {
      std::fprintf(stderr, "wdl-fit: %s: round %s: no legal move \"%s\"; game skipped\n", path,
                   tag("Round").c_str(), token.c_str());
      return {};
    }
    before.material = shell::wdl_material(p);
    before.outcome = p.white_to_move ? white_outcome : 2 - white_outcome;
    char text[board::MOVE_TEXT_SIZE];
    shell::apply_move_list(p, board::move_to_text(p, m, text));
    pending = m;
  }
  return samples;
}

// Probability the model gives the outcome; its contribution to the gradient of the log-loss
// in the eight coefficients is added to gradient.
double outcome_probability(const shell::WdlModel& model, const Sample& s, double* gradient) {
  const double x =
      double(std::clamp(s.material, shell::WDL_MATERIAL_MIN, shell::WDL_MATERIAL_SCALE)) /
      shell::WDL_MATERIAL_SCALE;
  double powers[4] = {1, x, x * x, x * x * x};
  double a = 0, b = 0;
  for (int i = 0; i < 4; ++i) a += model.a[i] * powers[i], b += model.b[i] * powers[i];
  b = std::max(b, 1.0);
  const double w = 1 / (1 + std::exp(-(s.score - a) / b));
  const double l = 1 / (1 + std::exp(-(-s.score - a) / b));
  // Derivatives of w and l by a and by b.
  const double dw_da = -w * (1 - w) / b, dw_db = -w * (1 - w) * (s.score - a) / (b * b);
  const double dl_da = -l * (1 - l) / b, dl_db = -l * (1 - l) * (-s.score - a) / (b * b);
  double prob, dp_da, dp_db;
  if (s.outcome == 0)
    prob = w, dp_da = dw_da, dp_db = dw_db;
  else if (s.outcome == 2)
    prob = l, dp_da = dl_da, dp_db = dl_db;
  else
    prob = 1 - w - l, dp_da = -dw_da - dl_da, dp_db = -dw_db - dl_db;
  prob = std::max(prob, 1e-12);
  if (gradient)
    for (int i = 0; i < 4; ++i) {
      gradient[i] += -dp_da * powers[i] / prob;
      gradient[4 + i] += -dp_db * powers[i] / prob;
    }
  return prob;
}

// The mean log-loss, and its gradient (when asked for) in the eight coefficients.
double log_loss(const shell::WdlModel& model, const std::vector<Sample>& samples,
                double* gradient = nullptr) {
  double sum = 0;
  if (gradient) std::fill(gradient, gradient + 8, 0.0);
  for (const Sample& s : samples) sum -= std::log(outcome_probability(model, s, gradient));
  const double n = std::max<double>(1, samples.size());
  if (gradient)
    for (int i = 0; i < 8; ++i) gradient[i] /= n;
  return sum / n;
}

double& coefficient(shell::WdlModel& model, int i) { return i < 4 ? model.a[i] : model.b[i - 4]; }

// Solves h x = g for the n unknowns in place (Gaussian elimination with pivoting); false
// when h is singular.
bool solve(int n, double h[8][8], double g[8]) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::abs(h[r][c]) > std::abs(h[pivot][c])) pivot = r;
    if (std::abs(h[pivot][c]) < 1e-300) return false;
    std::swap(h[c], h[pivot]);
    std::swap(g[c], g[pivot]);
    for (int r = c + 1; r < n; ++r) {
      const double f = h[r][c] / h[c][c];
      for (int k = c; k < n; ++k) h[r][k] -= f * h[c][k];
      g[r] -= f * g[c];
    }
  }
  for (int c = n - 1; c >= 0; --c) {
    for (int k = c + 1; k < n; ++k) g[c] -= h[c][k] * g[k];
    g[c] /= h[c][c];
  }
  return true;
}

// Maximum likelihood by damped Newton steps (Levenberg-Marquardt), the second derivatives
// from differences of the exact gradient.  Degree 0 fits constants only: the model that
// ignores material.
shell::WdlModel fit(const std::vector<Sample>& samples, int degree) {
  shell::WdlModel model = {{150, 0, 0, 0}, {80, 0, 0, 0}};
  std::vector<int> active;
  for (int i = 0; i <= degree; ++i) active.push_back(i), active.push_back(4 + i);
  const int n = int(active.size());
  double gradient[8];
  double loss = log_loss(model, samples, gradient);
  double damping = 1e-3;
  for (int iteration = 0; iteration < 200 && damping < 1e12; ++iteration) {
    double hessian[8][8];
    for (int i = 0; i < n; ++i) {
      const double step = 1e-4 * std::max(1.0, std::abs(coefficient(model, active[i])));
      double up[8], down[8];
      shell::WdlModel m = model;
      coefficient(m, active[i]) += step;
      log_loss(m, samples, up);
      coefficient(m, active[i]) -= 2 * step;
      log_loss(m, samples, down);
      for (int j = 0; j < n; ++j) hessian[i][j] = (up[active[j]] - down[active[j]]) / (2 * step);
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j)
        hessian[i][j] = hessian[j][i] = (hessian[i][j] + hessian[j][i]) / 2;
    // Smaller damping after every step that lowers the loss, larger after one that does not.
    for (;;) {
      double h[8][8], delta[8];
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) h[i][j] = hessian[i][j];
        h[i][i] += damping * std::abs(hessian[i][i]) + 1e-12;
        delta[i] = -gradient[active[i]];
      }
      if (solve(n, h, delta)) {
        shell::WdlModel trial = model;
        for (int i = 0; i < n; ++i) coefficient(trial, active[i]) += delta[i];
        double trial_gradient[8];
        const double trial_loss = log_loss(trial, samples, trial_gradient);
        if (trial_loss < loss) {
          const bool converged = loss - trial_loss < 1e-12;
          model = trial, loss = trial_loss, damping = std::max(damping / 4, 1e-9);
          std::copy(trial_gradient, trial_gradient + 8, gradient);
          if (converged) return model;
          break;
        }
      }
      damping *= 8;
      if (damping >= 1e12) break;
    }
  }
  return model;
}

void print_model(const char* title, const shell::WdlModel& model) {
  std::printf("%s\n  {%.3f, %.3f, %.3f, %.3f},\n  {%.3f, %.3f, %.3f, %.3f},\n", title, model.a[0],
              model.a[1], model.a[2], model.a[3], model.b[0], model.b[1], model.b[2], model.b[3]);
}

}  // namespace

int main(int argc, char** argv) {
  int holdout = 5;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--holdout") == 0 && i + 1 < argc)
      holdout = std::max(2, std::atoi(argv[++i]));
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: wdl-fit [--holdout K] games.pgn ...\n");
    return 2;
  }
  shell::init_engine_tables(1, 1);
  shell::new_game(shell::main_position);

  std::vector<Sample> train, test;
  int games = 0, used = 0;
  for (const char* path : files)
    for (const Game& g : read_pgn(path)) {
      const std::vector<Sample> samples = game_samples(g, path);
      ++games;
      if (samples.empty()) continue;
      std::vector<Sample>& into = used++ % holdout == holdout - 1 ? test : train;
      into.insert(into.end(), samples.begin(), samples.end());
    }
  std::printf("%d games read, %d used: %zu samples to fit, %zu held out (every %d-th game)\n",
              games, used, train.size(), test.size(), holdout);
  if (train.empty() || test.empty()) return 1;

  const shell::WdlModel with_material = fit(train, 3);
  const shell::WdlModel without_material = fit(train, 0);
  print_model("model (a, then b; powers of material / 78 from the lowest):", with_material);
  print_model("model without material:", without_material);
  std::printf("log-loss     fitted games   held-out games\n");
  std::printf("material     %12.4f   %14.4f\n", log_loss(with_material, train),
              log_loss(with_material, test));
  std::printf("no material  %12.4f   %14.4f\n", log_loss(without_material, train),
              log_loss(without_material, test));
  return 0;
}
